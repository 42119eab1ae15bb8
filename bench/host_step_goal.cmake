# The fake host's longest step under Wine beside its goal: ten minutes of the stage under the
# end-to-end tests' random chords, played by the real DLL. A step of 50 ms already holds up more
# than one of the game's frames, and is twenty times below the hand-back limit.
#   -DHOST=<exe> -DOUT=<prefix>
cmake_minimum_required(VERSION 3.20)
set(GOAL_US 50000)
set(SEED 20261222)
set(MINUTES 10)
set(SCENARIO_ONLY 1)
include(${CMAKE_CURRENT_LIST_DIR}/../e2e/random_chords.cmake)
execute_process(COMMAND wine ${HOST} ${SCENARIO} --build A RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT said MATCHES "longest host step: ([0-9]+) us over ([0-9]+) steps")
  message(FATAL_ERROR "lumaset-host ended with status ${status}:\n${said}${errors}")
endif()
set(verdict met)
if(CMAKE_MATCH_1 GREATER GOAL_US)
  set(verdict MISSED)
endif()
message("longest host step (random chords, build A)  ${CMAKE_MATCH_1} us over ${CMAKE_MATCH_2} steps   goal ${GOAL_US} us  ${verdict}")
if(verdict STREQUAL MISSED)
  message(FATAL_ERROR "lumaset-host: the longest host step missed its goal")
endif()
