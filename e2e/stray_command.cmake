# lumaset-host --stray-command: a thread of an ended run issues a command on a record the host
# still steps. The fake host must refuse it and name it: status 1 and the refusal on standard
# error. A guard that lets it through ends with status 0, one that refuses something else says
# something else.
#   -DHOST=<emulator;exe> -DBUILD=A|B -DAFTER=fresh-start|shutdown
execute_process(COMMAND ${HOST} --build ${BUILD} --stray-command ${AFTER} RESULT_VARIABLE status ERROR_VARIABLE err)
if(AFTER STREQUAL "shutdown")
  set(expected "^build ${BUILD}: a command from a thread of run 2 after the shutdown that ended run 2\r?\n$")
else()
  set(expected "^build ${BUILD}: a command from a thread of run 2 in run 3, after the run it belongs to ended\r?\n$")
endif()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "status ${status}, not 1: the stray command was not refused\n${err}")
endif()
if(NOT err MATCHES "${expected}")
  message(FATAL_ERROR "standard error does not name the stray command alone:\n${err}")
endif()
