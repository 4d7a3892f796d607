# Dumps the plug-in's root meta-object with DUMP (run through EMULATOR, if given, when
# cross-compiled) into ACTUAL and fails, showing the difference, unless it equals EXPECTED.
execute_process(COMMAND ${EMULATOR} ${DUMP} ${PLUGIN} OUTPUT_FILE ${ACTUAL} ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${DUMP} ${PLUGIN} failed (${result}): ${errors}")
endif()
# The dump is text written to stdout, whose lines end in CR LF on Windows.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${EXPECTED} ${ACTUAL} RESULT_VARIABLE differs)
if(differs)
    execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
    message(FATAL_ERROR "The root object's meta-object differs from ${EXPECTED}")
endif()
