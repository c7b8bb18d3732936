# The build variants, in one place. tools/build.sh and tools/test.sh pick a variant by name and
# pass these options; a developer configures by hand with the same ones:
#
#   cmake -S . -B build-asan -DBARRIER_SANITIZE=address,undefined
#   cmake -S . -B build-tsan -DBARRIER_SANITIZE=thread
#   CXX=clang++ cmake -S . -B build-fuzz -DBARRIER_SANITIZE=address,undefined -DBARRIER_FUZZ=ON
#   cmake -S . -B build-package -DBARRIER_BUILD_TESTS=OFF -DBARRIER_BUILD_BENCHES=OFF
#
# BARRIER_BUILD_TESTS   the tests (when GoogleTest is there); ON.
# BARRIER_BUILD_BENCHES the benchmarks; ON.
# BARRIER_BUILD_SHELL   the Qt program (shell/) and what needs it; ON. The Windows build of the
#                       core and its tests (tools/build.sh windows) turns it off: no Qt for
#                       Windows needed. A package build turns both off: it compiles the
#                       program and what the package holds, nothing else.
# BARRIER_SANITIZE  comma-separated sanitizers for every target: address, undefined, thread.
#                   Undefined behaviour is fatal. The runtime options and the suppression files
#                   of tools/sanitizers/ are compiled into each program, so a test or the program
#                   started by hand reports exactly as under ctest.
# BARRIER_FUZZ      builds the libFuzzer programs (needs clang and libFuzzer) and the ctest
#                   entries that run each for a bounded time.
#
# Programs that cannot be sanitized (the statically linked programs of the emulated guest) and
# the benchmarks are left out of sanitized builds: check BARRIER_SANITIZED.

option(BARRIER_BUILD_TESTS "Build the tests (needs GoogleTest)" ON)
option(BARRIER_BUILD_BENCHES "Build the benchmarks" ON)
option(BARRIER_BUILD_SHELL "Build the Qt program (shell/)" ON)
set(BARRIER_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread")
option(BARRIER_FUZZ "Build the libFuzzer programs (clang only)" OFF)

string(REPLACE "," ";" _barrier_sanitizers "${BARRIER_SANITIZE}")
set(BARRIER_SANITIZED FALSE)
if(_barrier_sanitizers)
  set(BARRIER_SANITIZED TRUE)
  foreach(s ${_barrier_sanitizers})
    if(NOT s MATCHES "^(address|undefined|thread)$")
      message(FATAL_ERROR "BARRIER_SANITIZE: unknown sanitizer '${s}' (address, undefined, thread)")
    endif()
  endforeach()
  if("thread" IN_LIST _barrier_sanitizers AND "address" IN_LIST _barrier_sanitizers)
    message(FATAL_ERROR "BARRIER_SANITIZE: thread and address cannot be combined")
  endif()
  set(_barrier_flags -fsanitize=${BARRIER_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_barrier_flags})
  add_link_options(${_barrier_flags})

  # The runtime defaults (options and suppression files) linked into every program made below.
  add_library(barrier_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
  target_compile_definitions(barrier_sanitizer_defaults PRIVATE
    SUPPRESSION_DIR="${PROJECT_SOURCE_DIR}/tools/sanitizers")
  link_libraries(barrier_sanitizer_defaults)
endif()

if(BARRIER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BARRIER_FUZZ needs clang (CXX=clang++)")
  endif()
  # Coverage for the fuzzers' guidance in everything they call; only the fuzz programs get
  # libFuzzer's main().
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# One fuzz target: SOURCE defines LLVMFuzzerTestOneInput. Its seed inputs live in
# tests/fuzz/corpus/NAME/ and every input that once failed in tests/fuzz/regressions/NAME/.
#   - every build: NAME_replay runs all of both folders once (ctest: fuzz_NAME_replay)
#   - BARRIER_FUZZ builds: NAME_fuzzer, run for BARRIER_FUZZ_SECONDS (ctest: fuzz_NAME, label fuzz)
set(BARRIER_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzzer runs under ctest")
function(barrier_add_fuzz_target name source)
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  set(regressions ${PROJECT_SOURCE_DIR}/tests/fuzz/regressions/${name})
  add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE barrier_core)
  add_test(NAME fuzz_${name}_replay COMMAND ${name}_replay ${corpus} ${regressions})
  set_tests_properties(fuzz_${name}_replay PROPERTIES LABELS fuzz_replay TIMEOUT 120)
  if(BARRIER_FUZZ)
    add_executable(${name}_fuzzer ${source})
    target_link_libraries(${name}_fuzzer PRIVATE barrier_core)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name}_fuzzer ${name}_replay)
    add_test(NAME fuzz_${name}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/fuzz/run_fuzzer.sh $<TARGET_FILE:${name}_fuzzer>
                     ${BARRIER_FUZZ_SECONDS} ${corpus} ${regressions})
    math(EXPR timeout "${BARRIER_FUZZ_SECONDS} * 2 + 60")
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
  endif()
endfunction()
if(BARRIER_FUZZ)
  add_custom_target(fuzzers)
endif()
