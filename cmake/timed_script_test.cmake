# add_timed_script_test(NAME SECONDS SCRIPT [ARGUMENT...] [LABELS LABEL...] [SKIP_RETURN_CODE CODE]
#                       [RUN_SERIAL])
# A test script run through tests/support/timed_test.sh, which stops it after SECONDS (SIGTERM, its
# trap says so, SIGKILL 10 s later). ctest's own TIMEOUT is the same number plus a margin for that
# grace and the clean-up, so the limit is written once, here, and ctest's only catches a launcher
# that is itself stuck.
set(BARRIER_TIMED_TEST_LAUNCHER ${PROJECT_SOURCE_DIR}/tests/support/timed_test.sh)
set(BARRIER_TIMED_TEST_MARGIN 30)

function(add_timed_script_test name seconds script)
  cmake_parse_arguments(PARSE_ARGV 3 timed "RUN_SERIAL" "SKIP_RETURN_CODE" "LABELS")
  if(NOT seconds MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "add_timed_script_test(${name}): the limit '${seconds}' is not whole seconds")
  endif()
  add_test(NAME ${name} COMMAND ${BARRIER_TIMED_TEST_LAUNCHER} ${seconds} ${script} ${timed_UNPARSED_ARGUMENTS})
  math(EXPR ctest_seconds "${seconds} + ${BARRIER_TIMED_TEST_MARGIN}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ctest_seconds})
  if(timed_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${timed_LABELS}")
  endif()
  if(DEFINED timed_SKIP_RETURN_CODE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${timed_SKIP_RETURN_CODE})
  endif()
  if(timed_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
