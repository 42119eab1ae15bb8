# While lumaset-takes waits for the game, another process says lines it must ignore (the probe's
# say-noise): it shows none, stays up until its take's time, then presses nothing and says the
# game was started before it (the stage's words came without a report).
#   -DPROBE=<emulator;lumaset-wine-probe.exe> -DTAKES=<emulator;lumaset-takes.exe> -DTAKE=<take file>
execute_process(COMMAND ${PROBE} say-noise
                COMMAND ${TAKES} ${TAKE} --start-at-take-time
                RESULTS_VARIABLE statuses OUTPUT_VARIABLE said ERROR_VARIABLE errors)
list(GET statuses 0 probe_status)
list(GET statuses 1 takes_status)
if(NOT probe_status EQUAL 0 OR NOT takes_status EQUAL 1)
  message(FATAL_ERROR "the probe ended with ${probe_status}, lumaset-takes with ${takes_status} (not 0 and 1):\n${said}${errors}")
endif()
if(NOT said MATCHES "nothing is pressed: Lumaset's lines were heard from process [0-9]+, but not its report")
  message(FATAL_ERROR "lumaset-takes did not refuse to press for want of a report:\n${said}${errors}")
endif()
if(said MATCHES "stage:|game:|another Lumaset|xxxx|down ")
  message(FATAL_ERROR "lumaset-takes showed or pressed what it must ignore:\n${said}")
endif()
