# The include check of the layers (cmake/check_layer.cmake) on a made-up core folder, run as a
# script by ctest:
#   cmake -DCHECK=<check_layer.cmake> -DWORK=<scratch folder> -P check_layer_test.cmake
# System headers belong to their platform part: POSIX ones only in posix/, Windows ones only in
# win32/ (in any letter case); a platform part may include the same part of the folders its layer
# uses, and nothing else may.
cmake_minimum_required(VERSION 3.25)
set(core ${WORK}/core)
file(REMOVE_RECURSE ${WORK})

function(write path)
  string(REPLACE ";" "\n" text "${ARGN}")
  file(WRITE ${core}/${path} "${text}\n")
endfunction()

# Runs the check of folder "layer" (USES base) with PART; EXPECTED are the complaints, in order,
# as "file:line: <start of the reason>"; none means the check must pass.
function(expect part)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCORE_DIR=${core} -DFOLDER=layer -DUSES=base -DPART=${part} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCHALL "core/[^\n]*: wrong include: [^\n]*" found "${out}")
  set(got)
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^core/([^:]*:[0-9]+): wrong include: (<[^>]*>|\"[^\"]*\").*" "\\1 \\2" short "${line}")
    list(APPEND got "${short}")
  endforeach()
  if(NOT "${got}" STREQUAL "${ARGN}")
    message(SEND_ERROR "PART=${part}: expected [${ARGN}], got [${got}]\n${out}")
  endif()
  if(ARGN AND result EQUAL 0)
    message(SEND_ERROR "PART=${part}: the check passed despite [${ARGN}]")
  elseif(NOT ARGN AND NOT result EQUAL 0)
    message(SEND_ERROR "PART=${part}: the check failed on clean files\n${out}")
  endif()
endfunction()

write(layer/portable.cpp "#include <windows.h>" "#include <unistd.h>" "#include <string>")
write(layer/posix/p.cpp "#include <unistd.h>" "#include <winsock2.h>" "#include \"base/posix/helper.h\"")
write(layer/win32/w.cpp "#include <Windows.h>" "#include <sys/stat.h>" "#include \"base/win32/helper.h\""
      "#include \"layer/win32/own.h\"" "#include \"other/win32/helper.h\"")
expect(posix "layer/portable.cpp:1 <windows.h>" "layer/portable.cpp:2 <unistd.h>"
       "layer/posix/p.cpp:2 <winsock2.h>")
expect(win32 "layer/portable.cpp:1 <windows.h>" "layer/portable.cpp:2 <unistd.h>"
       "layer/win32/w.cpp:2 <sys/stat.h>" "layer/win32/w.cpp:5 \"other/win32/helper.h\"")

file(REMOVE_RECURSE ${core})
write(layer/portable.cpp "#include <string>" "#include \"base/errors.h\"")
write(layer/posix/p.cpp "#include <unistd.h>")
write(layer/win32/w.cpp "#include <winsock2.h>" "#include \"base/win32/helper.h\"")
expect(posix)
expect(win32)
