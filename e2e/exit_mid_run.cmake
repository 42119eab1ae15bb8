# lumaset-host --exit-at: the game exits at each of the given virtual times, in the middle of the
# run and without a shutdown, the script threads blocked in their waits. Each exit must be clean:
# status 0, the host's word that it exited at a step at or after the time (the first, which may
# come a wait later), and nothing on standard error. A crash on the way out ends with another status (a signal's under Wine).
# Builds A and B take the times in turn.
#   -DHOST=<emulator;exe> -DSCENARIO=... -DPOINTS=<ms,ms,...>
string(REPLACE "," ";" points "${POINTS}")
set(builds A B)
set(index 0)
set(failures "")
foreach(ms ${points})
  math(EXPR pick "${index} % 2")
  list(GET builds ${pick} build)
  math(EXPR index "${index} + 1")
  execute_process(COMMAND ${HOST} ${SCENARIO} --build ${build} --exit-at ${ms}
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE errors)
  set(where "build ${build}, exit at ${ms} ms")
  if(NOT status STREQUAL "0")
    string(APPEND failures "${where}: status ${status}\n${errors}\n")
  elseif(NOT said MATCHES "the game exits at ([0-9]+) ms, without a shutdown")
    string(APPEND failures "${where}: the host did not exit mid-run:\n${said}\n")
  elseif(NOT errors STREQUAL "")
    string(APPEND failures "${where}: standard error says\n${errors}\n")
  elseif(CMAKE_MATCH_1 LESS ms)
    string(APPEND failures "${where}: it exited at ${CMAKE_MATCH_1} ms, before its time\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${index} exits mid-run, each clean")
