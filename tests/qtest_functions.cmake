# Included by CTest for a test added with radar_add_test(... PER_FUNCTION): registers each test
# function of the QtTest executable test_file (run through test_emulator, if any) as the test
# test_name.FUNCTION, as the executable lists them. If it cannot list them, the whole executable
# runs as test_name, so the failure shows.
execute_process(COMMAND "${cmake_command}" -E env ${test_environment} ${test_emulator} "${test_file}" -functions
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_QUIET)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
if(NOT result EQUAL 0 OR NOT functions)
    add_test(${test_name} ${test_emulator} "${test_file}")
    set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT 300)
    return()
endif()
foreach(function ${functions})
    string(REPLACE "()" "" function "${function}")
    add_test(${test_name}.${function} ${test_emulator} "${test_file}" ${function})
    set_tests_properties(${test_name}.${function} PROPERTIES ENVIRONMENT "${test_environment}" TIMEOUT 300)
endforeach()
