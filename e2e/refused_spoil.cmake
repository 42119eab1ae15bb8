# lumaset-host with a spoil that has nothing behind it: status 2, the spoil named, then the usage.
#   -DHOST=<wine;lumaset-host.exe> -DSPOIL=<KIND:N>
execute_process(COMMAND ${HOST} --spoil ${SPOIL} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "status ${status}, not 2: ${err}")
endif()
if(NOT err MATCHES "lumaset-host: --spoil: '${SPOIL}' is no spoil [^\r\n]*protect:1-8[^\r\n]*\r?\nusage: lumaset-host")
  message(FATAL_ERROR "standard error does not name the spoil: ${err}")
endif()
