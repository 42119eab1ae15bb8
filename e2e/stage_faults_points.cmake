# Checks on the simulator's timeline that every fault of scenarios/stage_faults.scn lands where
# its comment says: a fault that lands a pass early or late, after the stage has changed its
# timing, would still give equal traces and prove nothing.
#   -DSIM=... -DSCENARIO=...
#
# The faults are read from the scenario: a fresh start, or a shutdown with the fresh start behind
# it; each fault's window starts at the scenario's last key or move before it. One point a row, in
# the scenario's order: the stage thread; the line that shows the point was reached (the first in
# the window); a line that must come after it; the stage's last command before the fault. Between
# the first line and the fault the stage must not reach its loop top (wait(250)): it is still
# inside the point.
set(points
  "2|orderPlayer020F\\(|key BACK: up|wait\\(0\\)"                       # group 2's menu
  "3|setCarHeading\\(|key BACK: up|wait\\(0\\)"                         # car 1's menu
  "4|setCarHeading\\(|key BACK: up|wait\\(0\\)"                         # car 2's, paged
  "5|orderPlayer020F\\(|key BACK: up|wait\\(0\\)"                       # player model menu
  "6|showNumberText\\(\"NUMBER\", 23|key BACK: up|wait\\(0\\)"          # time of day
  "7|key LCONTROL: down|key N: down|wait\\(0\\)"                          # re-test loop
  "8|fadeStart\\(500, 0\\)|isFading\\(\\)  -> yes|wait\\(500\\)")      # door 1's way in

# faults: "at|from" for each; quiet: "shutdown|fresh start - 1" for a shutdown that holds.
file(STRINGS ${SCENARIO} scenario_lines REGEX "^at [0-9]+ ")
set(faults "")
set(quiet "")
set(last_event 0)     # the latest key or move
set(earlier_event 0)  # the latest before it at an earlier time
set(shut_at "")
foreach(line ${scenario_lines})
  string(REGEX MATCH "^at ([0-9]+) ([a-z]+)" _ "${line}")
  set(t ${CMAKE_MATCH_1})
  set(what ${CMAKE_MATCH_2})
  set(from ${last_event})
  if(NOT last_event LESS t)
    set(from ${earlier_event})
  endif()
  if(what STREQUAL "shutdown")
    list(APPEND faults "${t}|${from}")
    set(shut_at ${t})
  elseif(what STREQUAL "reset")
    if(shut_at STREQUAL "")
      list(APPEND faults "${t}|${from}")
    elseif(t GREATER shut_at)
      math(EXPR before "${t} - 1")
      list(APPEND quiet "${shut_at}|${before}")
    endif()
    set(shut_at "")
  elseif(NOT shut_at STREQUAL "")
    message(FATAL_ERROR "${SCENARIO}: '${line}' comes between a shutdown and its fresh start")
  else()
    if(t GREATER last_event)
      set(earlier_event ${last_event})
    endif()
    set(last_event ${t})
  endif()
endforeach()
list(LENGTH faults fault_count)
list(LENGTH points point_count)
if(NOT fault_count EQUAL point_count)
  message(FATAL_ERROR "${SCENARIO} has ${fault_count} faults, the table ${point_count} points")
endif()

function(timeline result)
  execute_process(COMMAND ${SIM} ${SCENARIO} --keys ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lumaset-sim ended with status ${status}")
  endif()
  string(FIND "${out}" "\n== summary" summary)
  string(SUBSTRING "${out}" 0 ${summary} out)
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

foreach(point fault IN ZIP_LISTS points faults)
  string(REPLACE "|" ";" fields "${point}")
  list(GET fields 0 thread)
  list(GET fields 1 reached)
  list(GET fields 2 inside)
  list(GET fields 3 last)
  string(REPLACE "|" ";" fields "${fault}")
  list(GET fields 0 at)
  list(GET fields 1 from)
  math(EXPR to "${at} - 1")
  timeline(lines --thread ${thread} --from ${from} --to ${to})
  string(REGEX MATCH "[^\n]*${reached}.*" since "${lines}")
  if(since STREQUAL "")
    message(FATAL_ERROR "fault at ${at}: thread ${thread} never shows ${reached} from ${from} on:\n${lines}")
  endif()
  if(since MATCHES "wait\\(250\\)")
    message(FATAL_ERROR "fault at ${at}: thread ${thread} reached its loop top after ${reached}:\n${since}")
  endif()
  if(NOT since MATCHES "${inside}")
    message(FATAL_ERROR "fault at ${at}: thread ${thread} shows no ${inside} after ${reached}:\n${since}")
  endif()
  # The timeline's last line that is not a summary of repeated lines.
  string(REGEX REPLACE "\n +\\.\\.\\. [^\n]*" "" plain "${since}")
  string(REGEX MATCH "[^\n]*\n?$" final "${plain}")
  if(NOT final MATCHES "thread ${thread}   ${last}\n?$")
    message(FATAL_ERROR "fault at ${at}: thread ${thread}'s last line is not ${last}: ${final}")
  endif()
  message(STATUS "fault at ${at}: ${final}")
endforeach()

# A shutdown that holds: no script thread issues anything until the fresh start.
foreach(window ${quiet})
  string(REPLACE "|" ";" fields "${window}")
  list(GET fields 0 from)
  list(GET fields 1 to)
  timeline(lines --from ${from} --to ${to})
  string(REGEX MATCH "[^\n]*  thread [0-9]+   [^\n]*" issued "${lines}")
  if(NOT issued STREQUAL "")
    message(FATAL_ERROR "a script thread acted after the shutdown at ${from}: ${issued}")
  endif()
endforeach()
