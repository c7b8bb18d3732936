# The include check of one layer of core/ (see cmake/layers.cmake), run as a script:
#   cmake -DCORE_DIR=<core> -DFOLDER=<folder> -DUSES=<folder>,<folder> [-DPART=posix] -P check_layer.cmake
# Fails, naming each file, line and rule broken, when the folder's headers and sources include
# from a folder the layer may not use, include other than relative to core/, include a POSIX
# header outside the POSIX folders, or a Windows header outside the win32 folders.
cmake_minimum_required(VERSION 3.25)

# Files that still include POSIX headers outside a POSIX folder, each until the work named beside
# it moves its system calls behind a seam. Paths relative to core/.
set(POSIX_EXCEPTIONS)

# Headers of POSIX and of Linux that the portable part may not include: they do not exist on
# Windows. Standard C and C++ headers (<cerrno>, <csignal>, <ctime>...) are fine.
set(POSIX_HEADER "^(sys|arpa|netinet|net|linux|asm|bits)/|^(unistd|termios|termio|fcntl|poll|signal|pthread|dirent|pwd|grp|netdb|dlfcn|sched|semaphore|spawn|syslog|libgen|fnmatch|glob|wordexp|utmp|utmpx|mqueue|aio|strings|ifaddrs|pty|utime|ftw|iconv|langinfo|nl_types|libudev)\\.h$")

# Headers of Windows (the SDK's and MinGW's own), matched in lower case: only win32/ folders.
set(WINDOWS_HEADER "^(windows|windef|winbase|winnt|winerror|winuser|winreg|winioctl|winsock|winsock2|ws2tcpip|ws2def|ws2ipdef|mswsock|iphlpapi|mstcpip|shlobj|shlwapi|shellapi|knownfolders|objbase|combaseapi|setupapi|cfgmgr32|devguid|dbt|initguid|synchapi|processthreadsapi|fileapi|handleapi|minwindef|timeapi|mmsystem|winternl|ntstatus|ntdef|io|direct|process|conio|tchar|wtsapi32|commctrl)\\.h$")

foreach(required CORE_DIR FOLDER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_layer.cmake: -D${required}=... missing")
  endif()
endforeach()
string(REPLACE "," ";" uses "${USES}")
set(allowed ${FOLDER} ${uses})

set(dir ${CORE_DIR}/${FOLDER})
file(GLOB files ${dir}/*.cpp ${dir}/*.h)
if(PART)
  file(GLOB part_files ${dir}/${PART}/*.cpp ${dir}/${PART}/*.h)
  list(APPEND files ${part_files})
endif()

list(JOIN allowed ", " allowed_text)
set(failures 0)
foreach(file ${files})
  file(RELATIVE_PATH rel ${CORE_DIR} ${file})
  set(file_allowed ${allowed})
  # A platform part may include its own folder's part and the same part of the folders it uses
  # (their helpers for that system's calls).
  if(PART AND rel MATCHES "^${FOLDER}/${PART}/")
    list(APPEND file_allowed ${FOLDER}/${PART})
    foreach(used ${uses})
      list(APPEND file_allowed ${used}/${PART})
    endforeach()
  endif()
  set(posix_allowed FALSE)
  if(rel MATCHES "(^|/)posix/" OR rel IN_LIST POSIX_EXCEPTIONS)
    set(posix_allowed TRUE)
  endif()
  set(windows_allowed FALSE)
  if(rel MATCHES "(^|/)win32/")
    set(windows_allowed TRUE)
  endif()

  # The lines with their numbers: CMake lists split at ";" and treat "[", "]" and "\" specially,
  # so those are masked before the text is cut into lines.
  file(READ ${file} text)
  string(REPLACE "\\" "<bs>" text "${text}")
  string(REPLACE ";" "<sc>" text "${text}")
  string(REPLACE "[" "<lb>" text "${text}")
  string(REPLACE "]" "<rb>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include")
      continue()
    endif()
    set(problem "")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(included ${CMAKE_MATCH_1})
      if(NOT included MATCHES "/" OR included MATCHES "(^|/)\\.\\.?/")
        set(problem "\"${included}\" is not written relative to core/ (as \"${FOLDER}/...\", \"base/...\")")
      else()
        string(REGEX REPLACE "/[^/]*$" "" included_dir "${included}")
        if(NOT included_dir IN_LIST file_allowed)
          set(problem "\"${included}\": core/${FOLDER} may include only from ${allowed_text} (its USES in core/CMakeLists.txt)")
        endif()
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
      set(included ${CMAKE_MATCH_1})
      string(TOLOWER "${included}" included_lower)  # Windows' own file names ignore letter case
      if(included MATCHES "${POSIX_HEADER}" AND NOT posix_allowed)
        set(problem "<${included}> is a POSIX header: only a posix/ folder may include it (the portable part must build on Windows)")
      elseif(included_lower MATCHES "${WINDOWS_HEADER}" AND NOT windows_allowed)
        set(problem "<${included}> is a Windows header: only a win32/ folder may include it (the portable part must build on POSIX)")
      endif()
    endif()
    if(problem)
      message(NOTICE "core/${rel}:${number}: wrong include: ${problem}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "core/${FOLDER}: ${failures} include(s) break the layer rules (cmake/layers.cmake)")
endif()
