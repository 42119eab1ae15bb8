# lumaset-takes plays a take into the real DLL on the fake host, in a console of its own; while the
# take holds SPACE, Ctrl+C comes in that console: the program must release SPACE, say so and end
# with status 1 (the probe checks the key and the status).
#   -DPROBE=<emulator;lumaset-wine-probe.exe> -DHOST=<emulator;lumaset-host.exe> -DTAKE=<take file>
execute_process(COMMAND ${HOST} ${TAKE} --real-time
                COMMAND ${PROBE} ctrl-c-take ${TAKE} --start-at-take-time
                RESULTS_VARIABLE statuses OUTPUT_VARIABLE said ERROR_VARIABLE errors)
list(GET statuses 1 probe_status)
if(NOT probe_status EQUAL 0)
  message(FATAL_ERROR "the probe (status ${probe_status}):\n${errors}\nlumaset-takes said:\n${said}")
endif()
if(NOT said MATCHES "down SPACE.*the take stopped: [^\n]*:4: tap SPACE stopped: Ctrl\\+C.*stopped: Ctrl\\+C; every key is up")
  message(FATAL_ERROR "lumaset-takes did not say it stopped on Ctrl+C:\n${said}${errors}")
endif()
