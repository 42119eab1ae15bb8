# A take file with faults: lumaset-takes refuses it with status 2 before it listens or presses
# anything, listing on standard error the very lines lumaset-sim lists.
#   -DSIM=... -DTAKES=<emulator;lumaset-takes.exe> -DTAKE=<take file with faults>
execute_process(COMMAND ${SIM} ${TAKE} --quiet RESULT_VARIABLE sim_status OUTPUT_QUIET ERROR_VARIABLE sim_faults)
execute_process(COMMAND ${TAKES} ${TAKE} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE faults)
if(NOT sim_status EQUAL 2 OR NOT status EQUAL 2)
  message(FATAL_ERROR "lumaset-sim ended with ${sim_status} and lumaset-takes with ${status}, not 2 and 2:\n${sim_faults}\n${faults}")
endif()
string(REGEX MATCHALL "[^\n]+:[0-9]+: [^\n]+" sim_lines "${sim_faults}")
string(REGEX MATCHALL "[^\n]+:[0-9]+: [^\n]+" lines "${faults}")
list(LENGTH sim_lines count)
if(count LESS 3 OR NOT lines STREQUAL sim_lines)
  message(FATAL_ERROR "lumaset-takes listed:\n${faults}\nlumaset-sim listed:\n${sim_faults}")
endif()
if(NOT said STREQUAL "")
  message(FATAL_ERROR "lumaset-takes went on after refusing the take:\n${said}")
endif()
