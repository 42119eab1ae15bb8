# Runs the simulator on a bad scenario: it must end with status 2, name the fault on standard
# error and run nothing, so standard output stays empty.
execute_process(COMMAND ${SIM} ${SCENARIO} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "status ${status}, not 2; stderr: ${err}")
endif()
string(FIND "${err}" "${EXPECTED}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "standard error lacks \"${EXPECTED}\": ${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "something ran: ${out}")
endif()
