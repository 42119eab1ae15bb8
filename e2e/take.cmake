cmake_minimum_required(VERSION 3.25)
# A take played twice: by the simulator, closed-loop in virtual time, and by lumaset-takes.exe into
# the real DLL on the fake host in real time, through the real SendInput, GetAsyncKeyState and
# debug output of this Windows. The commands the host saw must be the simulator's, in order, per
# script thread (how often the stage went round while it waited may differ: lumaset-same-commands
# counts back-to-back repeats once). With STOPS set the take must stop in both, with the same
# words after its FILE:LINE.
#   -DSIM=... -DHOST=<emulator;lumaset-host.exe> -DTAKES=<emulator;lumaset-takes.exe>
#   -DSAME=<emulator;lumaset-same-commands.exe> -DTAKE=<take file> -DOUT=<prefix> [-DSTOPS=1]
execute_process(COMMAND ${SIM} ${TAKE} --trace ${OUT}.sim.jsonl RESULT_VARIABLE sim_status
                OUTPUT_VARIABLE sim_said ERROR_VARIABLE sim_errors)
file(WRITE ${OUT}.sim.txt "${sim_said}${sim_errors}")

# Whether the stage acted on keys that lumaset-takes had already let go: a menu move, a chord or
# a section row whose keys were not down by lumaset-takes' account. The take's release reached the
# game after the game's next read of its keys, because this machine kept one of the two processes
# from running for longer than the stage takes between two reads; the commands then differ for
# want of time, not for a fault. Sets LATE to the line, or to "".
function(late_answer said)
  string(REPLACE "\n" ";" lines "${said}")
  set(held "")
  foreach(line ${lines})
    if(line MATCHES "^[0-9:.]+ +down (.*)$")
      string(REPLACE " " ";" keys "${CMAKE_MATCH_1}")
      list(APPEND held ${keys})
    elseif(line MATCHES "^[0-9:.]+ +up (.*)$")
      string(REPLACE " " ";" keys "${CMAKE_MATCH_1}")
      list(REMOVE_ITEM held ${keys})
    elseif(line MATCHES "stage: menu [a-z]+ (up|down) ")
      set(key PRIOR)
      if(CMAKE_MATCH_1 STREQUAL "down")
        set(key NEXT)
      endif()
      if(NOT key IN_LIST held)
        set(LATE "${line}" PARENT_SCOPE)
        return()
      endif()
    elseif(line MATCHES "stage: (chord|section) ([A-Z0-9]+) ([A-Z0-9]+)$")
      set(first "${CMAKE_MATCH_2}")
      set(second "${CMAKE_MATCH_3}")
      if(NOT first IN_LIST held OR NOT second IN_LIST held)
        set(LATE "${line}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(LATE "" PARENT_SCOPE)
endfunction()

# The host waits for lumaset-takes' listener before it loads the DLL; the take starts its 'at T
# take' time after the DLL's report. The host says nothing on standard output in real time, so
# the pipe between the two carries nothing. A take whose release came late is played again, at
# most three times in all, and says so.
foreach(attempt 1 2 3)
  execute_process(COMMAND ${HOST} ${TAKE} --real-time --trace ${OUT}.host.jsonl
                  COMMAND ${TAKES} ${TAKE} --start-at-take-time --verbose
                  RESULTS_VARIABLE statuses OUTPUT_VARIABLE takes_said ERROR_VARIABLE errors)
  file(WRITE ${OUT}.takes.txt "${takes_said}${errors}")
  late_answer("${takes_said}")
  if(LATE STREQUAL "")
    break()
  endif()
  message(STATUS "take ${attempt}: the stage acted on keys already let go (${LATE}); played again")
endforeach()
if(NOT LATE STREQUAL "")
  message(FATAL_ERROR "three takes in a row had a release reach the game too late:\n${takes_said}")
endif()
list(GET statuses 0 host_status)
list(GET statuses 1 takes_status)
if(NOT host_status EQUAL 0)
  message(FATAL_ERROR "lumaset-host ended with status ${host_status}:\n${errors}")
endif()
if(NOT takes_said MATCHES "game \\(process [0-9]+\\): Lumaset [0-9.]+: game build A recognised")
  message(FATAL_ERROR "lumaset-takes did not show the DLL's report:\n${takes_said}${errors}")
endif()

if(STOPS)
  # The simulator says "FILE:LINE: why" and ends with status 1, as lumaset-takes does.
  if(NOT sim_status EQUAL 1 OR NOT "${sim_said}${sim_errors}" MATCHES "(${TAKE}:[0-9]+: [^\n]*)")
    message(FATAL_ERROR "lumaset-sim did not stop the take (status ${sim_status}):\n${sim_said}${sim_errors}")
  endif()
  set(why "${CMAKE_MATCH_1}")
  string(FIND "${takes_said}" "the take stopped: ${why}" at)
  if(NOT takes_status EQUAL 1 OR at EQUAL -1)
    message(FATAL_ERROR "lumaset-takes (status ${takes_status}) did not stop with \"${why}\" as lumaset-sim did:\n${takes_said}${errors}")
  endif()
  message(STATUS "both stopped: ${why}")
else()
  if(NOT sim_status EQUAL 0)
    message(FATAL_ERROR "lumaset-sim ended with status ${sim_status}:\n${sim_said}${sim_errors}")
  endif()
  if(NOT takes_status EQUAL 0 OR NOT takes_said MATCHES "the take played to its end")
    message(FATAL_ERROR "lumaset-takes ended with status ${takes_status}:\n${takes_said}${errors}")
  endif()
endif()

execute_process(COMMAND ${SAME} ${OUT}.sim.jsonl ${OUT}.host.jsonl RESULT_VARIABLE status OUTPUT_VARIABLE compared)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the host saw other commands than the simulator issued:\n${compared}\n"
                      "lumaset-takes said:\n${takes_said}")
endif()
message(STATUS "${compared}")
