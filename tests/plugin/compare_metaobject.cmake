# Dumps the plug-in's root meta-object with DUMP into ACTUAL and fails, showing the
# difference, unless it equals EXPECTED.
execute_process(COMMAND ${DUMP} ${PLUGIN} OUTPUT_FILE ${ACTUAL} ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${DUMP} ${PLUGIN} failed (${result}): ${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL} RESULT_VARIABLE differs)
if(differs)
    execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
    message(FATAL_ERROR "The root object's meta-object differs from ${EXPECTED}")
endif()
