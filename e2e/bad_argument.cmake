# lumaset-host with an argument it does not know: status 2, the argument named, then the usage.
#   -DSIM=<lumaset-host.exe> [-DEMULATOR=<wine>]
execute_process(COMMAND ${EMULATOR} ${SIM} --bild A RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "status ${status}, not 2: ${err}")
endif()
if(NOT err MATCHES "lumaset-host: unknown argument '--bild'\r?\nusage: lumaset-host")
  message(FATAL_ERROR "standard error does not name the argument: ${err}")
endif()
