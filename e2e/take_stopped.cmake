# lumaset-takes plays a take into the real DLL on the fake host; while the take holds SPACE, the
# probe presses F3, the start key: the take must stop, saying so, and SPACE must go up.
#   -DPROBE=<emulator;lumaset-wine-probe.exe> -DHOST=<emulator;lumaset-host.exe>
#   -DTAKES=<emulator;lumaset-takes.exe> -DTAKE=<take file>
execute_process(COMMAND ${PROBE} stop-take
                COMMAND ${HOST} ${TAKE} --real-time
                COMMAND ${TAKES} ${TAKE} --start-at-take-time --verbose
                RESULTS_VARIABLE statuses OUTPUT_VARIABLE said ERROR_VARIABLE errors)
list(GET statuses 0 probe_status)
list(GET statuses 2 takes_status)
if(NOT probe_status EQUAL 0)
  message(FATAL_ERROR "the probe (status ${probe_status}):\n${errors}\nlumaset-takes said:\n${said}")
endif()
if(NOT takes_status EQUAL 1 OR NOT said MATCHES "down SPACE.*up SPACE.*the take stopped: [^\n]*:4: tap SPACE stopped: F3 was pressed")
  message(FATAL_ERROR "lumaset-takes (status ${takes_status}) did not stop on F3:\n${said}${errors}")
endif()
