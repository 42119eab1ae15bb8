cmake_minimum_required(VERSION 3.25)
# lumaset-takes driven as a user drives it through an evening (the probe's companion steps: the
# start key, the game's window in front or not, the game ended, Ctrl+C), with the real DLL on the
# fake host in real time. Every step must go as it should, and the companion must have said what
# SAYS matches.
#   -DPROBE=<emulator;lumaset-wine-probe.exe> -DHOST=<emulator;lumaset-host.exe> -DSCENE=<host's scene>
#   -DARGS=<lumaset-takes' arguments> -DSTEPS=<the probe's steps> [-DSAYS=<regex>]
# A test that ends the host ("kill") waits for no end of its scene; Ctrl+C ("ctrl-c") comes last,
# since the probe leaves its own console for the companion's to send it.
execute_process(COMMAND ${HOST} ${SCENE} --real-time
                COMMAND ${PROBE} companion ${ARGS} -- ${STEPS}
                RESULTS_VARIABLE statuses OUTPUT_VARIABLE said ERROR_VARIABLE errors)
list(GET statuses 1 probe_status)
if(NOT probe_status EQUAL 0)
  message(FATAL_ERROR "the probe (status ${probe_status}):\n${errors}\nlumaset-takes said:\n${said}")
endif()
if(DEFINED SAYS AND NOT said MATCHES "${SAYS}")
  message(FATAL_ERROR "lumaset-takes did not say what it should (${SAYS}):\n${said}${errors}")
endif()
message(STATUS "${errors}")
