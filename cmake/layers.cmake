# The core's folders as layers: each folder of core/ is one static library whose links state what
# it may use, and a check in the build keeps its sources to that.
#
#   barrier_layer(<target> <folder> [USES <folder>...] [PLATFORM_PART])
#
# builds <target> from the .cpp files of core/<folder> and links it to the targets of the folders
# it USES, which must have been declared before it: the arrows between folders therefore run one
# way by construction. PLATFORM_PART adds the folder's posix/ subfolder, the operating system's
# side of the folder's small seams (a win32/ subfolder takes its place on Windows).
#
# Before <target> builds, cmake/check_layer.cmake scans the folder's headers and sources (again
# whenever one of them changes) and fails the build, naming the file, the line and the rule, on
#   - an include "x/..." from a folder that is neither <folder> nor one it USES (an include of
#     the folder's own posix/ part only from inside that part),
#   - an include not written relative to core/ ("errors.h", "../base/errors.h"),
#   - a POSIX header (<unistd.h>, <sys/...>, ...) outside the POSIX folders: a folder named
#     posix or a posix/ part. Its list of known exceptions is in the script.
#   - a Windows header (<windows.h>, <winsock2.h>, ...) outside the win32 folders.
# A platform part may include the same part of the folders its layer USES (base/win32/...).
set(BARRIER_CORE_DIR ${PROJECT_SOURCE_DIR}/core)
set(BARRIER_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layer.cmake)

function(barrier_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 LAYER "PLATFORM_PART" "" "USES")
  set(dir ${BARRIER_CORE_DIR}/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB checked CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(part "")
  if(LAYER_PLATFORM_PART)
    if(WIN32)
      set(part win32)
    else()
      set(part posix)
    endif()
    file(GLOB part_sources CONFIGURE_DEPENDS ${dir}/${part}/*.cpp)
    file(GLOB part_checked CONFIGURE_DEPENDS ${dir}/${part}/*.cpp ${dir}/${part}/*.h)
    list(APPEND sources ${part_sources})
    list(APPEND checked ${part_checked})
  endif()

  set(used_targets)
  foreach(used ${LAYER_USES})
    get_property(used_target GLOBAL PROPERTY BARRIER_LAYER_TARGET_${used})
    if(NOT used_target)
      message(FATAL_ERROR "barrier_layer(${target}): '${used}' is no layer declared before it")
    endif()
    list(APPEND used_targets ${used_target})
  endforeach()
  set_property(GLOBAL PROPERTY BARRIER_LAYER_TARGET_${folder} ${target})

  # The check's stamp is a source of the target: it runs before the target is built, and the
  # target does not build while the check fails.
  string(REPLACE "/" "_" stamp_name ${folder})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layer_check_${stamp_name}.stamp)
  string(REPLACE ";" "," uses_arg "${LAYER_USES}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DCORE_DIR=${BARRIER_CORE_DIR} -DFOLDER=${folder} -DUSES=${uses_arg}
            -DPART=${part} -P ${BARRIER_LAYER_CHECK}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${checked} ${BARRIER_LAYER_CHECK}
    COMMENT "Checking the includes of core/${folder}"
    VERBATIM)

  add_library(${target} STATIC ${sources} ${stamp})
  target_include_directories(${target} PUBLIC ${BARRIER_CORE_DIR})
  target_link_libraries(${target} PUBLIC ${used_targets})
endfunction()
