# Windows resources and packages for the project's executables (cross build only):
#   barrier_windows_resources(TARGET)
#       the icon, the manifest (per-monitor DPI awareness v2, common controls 6, asInvoker) and
#       the version information (PROJECT_VERSION) built into the executable
#   barrier_windows_package(TARGET [QT_PREFIX folder])
#       a target TARGET_package that writes the portable folder, its zip and the installer into
#       the build folder (package.sh says what goes in)
# The names a user sees are set here, once. Internal cache entries, so that the functions see them
# from any folder of the project.
set(BARRIER_PRODUCT_NAME "Эмулятор шлагбаума" CACHE INTERNAL "")
set(BARRIER_PUBLISHER "Barrier emulator developers" CACHE INTERNAL "")
set(BARRIER_COPYRIGHT "© 2026 Barrier emulator developers, MIT licence" CACHE INTERNAL "")
set(BARRIER_HOMEPAGE "https://example.org/barrier-emulator" CACHE INTERNAL "")
# The icon's sizes: those Windows asks for at 100 % to 250 % display scale, and 256 for Explorer.
set(BARRIER_ICON_SIZES 16 20 24 32 40 48 64 256 CACHE INTERNAL "")

set(BARRIER_WINDOWS_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(BARRIER_ICON_FILE ${CMAKE_BINARY_DIR}/windows/barrier-emulator.ico CACHE INTERNAL "")

# The icon is drawn by the program's picture art, which must run on this machine: the tool that
# draws it is built for the build machine as an external project.
function(_barrier_windows_icon)
  if(TARGET barrier_windows_icon)
    return()
  endif()
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/host-tools)
  set(launcher)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  ExternalProject_Add(barrier_host_tools
    SOURCE_DIR ${BARRIER_WINDOWS_PACKAGING_DIR}/host-tools
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release ${launcher}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON  # its own build decides whether the art changed
    BUILD_BYPRODUCTS ${host_dir}/make_icons)
  add_custom_command(
    OUTPUT ${BARRIER_ICON_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${host_dir}/make_icons --ico ${BARRIER_ICON_FILE} ${BARRIER_ICON_SIZES}
    DEPENDS barrier_host_tools ${host_dir}/make_icons
    COMMENT "Drawing the Windows icon"
    VERBATIM)
  add_custom_target(barrier_windows_icon DEPENDS ${BARRIER_ICON_FILE})
endfunction()

function(barrier_windows_resources target)
  _barrier_windows_icon()
  get_target_property(BARRIER_INTERNAL_NAME ${target} OUTPUT_NAME)
  if(NOT BARRIER_INTERNAL_NAME)
    set(BARRIER_INTERNAL_NAME ${target})
  endif()
  set(BARRIER_FILE_NAME ${BARRIER_INTERNAL_NAME}.exe)
  set(BARRIER_DESCRIPTION ${BARRIER_PRODUCT_NAME})
  set(BARRIER_VERSION ${PROJECT_VERSION})
  set(parts)
  foreach(part MAJOR MINOR PATCH TWEAK)  # Windows versions have four numbers
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND parts 0)
    else()
      list(APPEND parts ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN parts "," BARRIER_VERSION_COMMAS)
  list(JOIN parts "." BARRIER_VERSION_QUAD)

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(BARRIER_MANIFEST_FILE ${dir}/${BARRIER_FILE_NAME}.manifest)
  configure_file(${BARRIER_WINDOWS_PACKAGING_DIR}/barrier-emulator.manifest ${BARRIER_MANIFEST_FILE} @ONLY)
  configure_file(${BARRIER_WINDOWS_PACKAGING_DIR}/barrier-emulator.rc.in ${dir}/resources.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/resources.rc)
  set_source_files_properties(${dir}/resources.rc PROPERTIES
                              OBJECT_DEPENDS "${BARRIER_ICON_FILE};${BARRIER_MANIFEST_FILE}")
  add_dependencies(${target} barrier_windows_icon)
endfunction()

function(barrier_windows_package target)
  cmake_parse_arguments(arg "" "QT_PREFIX" "" ${ARGN})
  _barrier_windows_icon()
  set(base barrier-emulator-${PROJECT_VERSION}-windows-x64)
  # barrier-emulator.com, the console launcher a prompt runs for "barrier-emulator"
  # (console_launcher.cpp): linked statically, it needs no DLL of its own.
  add_executable(${target}_console ${BARRIER_WINDOWS_PACKAGING_DIR}/console_launcher.cpp)
  set_target_properties(${target}_console PROPERTIES OUTPUT_NAME ${target}_console SUFFIX .com)
  target_link_options(${target}_console PRIVATE -static -municode)
  add_custom_target(${target}_package
    COMMAND ${CMAKE_COMMAND} -E env
            "BARRIER_PRODUCT_NAME=${BARRIER_PRODUCT_NAME}" "BARRIER_PUBLISHER=${BARRIER_PUBLISHER}"
            "BARRIER_HOMEPAGE=${BARRIER_HOMEPAGE}" "BARRIER_ICON=${BARRIER_ICON_FILE}"
            "BARRIER_CONSOLE_LAUNCHER=$<TARGET_FILE:${target}_console>"
            ${BARRIER_WINDOWS_PACKAGING_DIR}/package.sh $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}
            ${PROJECT_VERSION} ${arg_QT_PREFIX}
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${base}.zip ${CMAKE_BINARY_DIR}/${base}-setup.exe
    DEPENDS ${target} ${target}_console
    COMMENT "Packing ${base}: portable folder, zip and installer"
    VERBATIM)
  add_dependencies(${target}_package barrier_windows_icon)
endfunction()
