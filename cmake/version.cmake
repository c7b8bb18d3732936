# The program's version, read from the repository it is built from, so that every build of a later
# commit carries a higher version and its package installs over the one before:
#   on a tag vX.Y.Z                      X.Y.Z
#   N commits after the tag              X.Y.Z+N.gHASH   (dpkg sorts N as a number)
#   a tag vX.Y.Z-rc1                     X.Y.Z~rc1...    (sorts before X.Y.Z, as a candidate should)
#   a checkout without any such tag      FALLBACK+N.gHASH, N counted from the first commit
#   no checkout (a source tarball)       what `git archive` wrote into cmake/archive_version.txt
#                                        (the same `git describe`, see .gitattributes), else FALLBACK
#
#   barrier_version(SOURCE_DIR FALLBACK OUT_VERSION OUT_WATCHED)
# OUT_WATCHED lists the repository's files that move with a commit, a checkout or a new tag: the
# project re-runs CMake when one of them changes, so the version never lags behind the sources.
#
# Run as a script it prints the version:
#   cmake -DSOURCE_DIR=DIR -DFALLBACK=1.0.0 -P cmake/version.cmake

# "v1.2.3", "v1.2.3-4-gabcdef0" (from `git describe`) -> "1.2.3", "1.2.3+4.gabcdef0"; "" otherwise.
function(_barrier_version_from_describe described out)
  set(version "")
  if(described MATCHES "^v([0-9][^ ]*)-([0-9]+)-g([0-9a-f]+)$")
    set(base ${CMAKE_MATCH_1})
    set(version "${CMAKE_MATCH_1}+${CMAKE_MATCH_2}.g${CMAKE_MATCH_3}")
    if(CMAKE_MATCH_2 EQUAL 0)
      set(version ${base})
    endif()
  elseif(described MATCHES "^v([0-9][^ ]*)$")
    set(version ${CMAKE_MATCH_1})
  endif()
  # A Debian version without a revision holds no hyphen; "~" sorts a pre-release before the release.
  string(REPLACE "-" "~" version "${version}")
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(barrier_version source_dir fallback out_version out_watched)
  set(version "")
  set(watched "")
  find_program(BARRIER_GIT git)
  get_filename_component(source_dir "${source_dir}" REALPATH)
  if(BARRIER_GIT)
    execute_process(COMMAND ${BARRIER_GIT} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE top RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      get_filename_component(top "${top}" REALPATH)
    endif()
    # Only the project's own repository counts: a tarball unpacked inside another checkout is not
    # that checkout's commit.
    if(NOT failed AND top STREQUAL source_dir)
      execute_process(COMMAND ${BARRIER_GIT} describe --tags --long --match "v[0-9]*"
                      WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE described RESULT_VARIABLE failed
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT failed)
        _barrier_version_from_describe("${described}" version)
      else()
        execute_process(COMMAND ${BARRIER_GIT} rev-list --count HEAD
                        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE count RESULT_VARIABLE failed
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND ${BARRIER_GIT} rev-parse --short=7 HEAD
                        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE hash
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT failed AND hash)
          set(version "${fallback}+${count}.g${hash}")
        endif()
      endif()
      # HEAD (per work tree), the branch it points to, packed refs, and the tags.
      execute_process(COMMAND ${BARRIER_GIT} rev-parse --symbolic-full-name HEAD
                      WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE branch
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      set(paths HEAD packed-refs refs/tags)
      if(branch MATCHES "^refs/")
        list(APPEND paths ${branch})
      endif()
      foreach(path ${paths})
        execute_process(COMMAND ${BARRIER_GIT} rev-parse --git-path ${path}
                        WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE file
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${source_dir})
        if(file AND EXISTS ${file})
          list(APPEND watched ${file})
        endif()
      endforeach()
    endif()
  endif()
  if(NOT version AND EXISTS ${source_dir}/cmake/archive_version.txt)
    file(STRINGS ${source_dir}/cmake/archive_version.txt described LIMIT_COUNT 1)
    _barrier_version_from_describe("${described}" version)  # "" while not filled in
  endif()
  if(NOT version)
    set(version ${fallback})
  endif()
  set(${out_version} ${version} PARENT_SCOPE)
  set(${out_watched} ${watched} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  barrier_version("${SOURCE_DIR}" "${FALLBACK}" version watched)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}")
endif()
