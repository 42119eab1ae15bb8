# The simulator's speed and memory beside their goals (bench/sim_goals.cpp): the idle stage of
# bench/idle_stage.scn, and the peak memory of ten hours of the end-to-end tests' random chords
# against one hour of them, the scenes made here by e2e/random_chords.cmake.
#   -DSIM=<lumaset-sim> -DGOALS=<lumaset-sim-goals> -DOUT=<prefix>
cmake_minimum_required(VERSION 3.20)
set(SEED 20261222)
set(SCENARIO_ONLY 1)
set(prefix ${OUT})
set(scenes)
foreach(MINUTES 60 600)
  set(OUT ${prefix}_chords_${MINUTES})
  include(${CMAKE_CURRENT_LIST_DIR}/../e2e/random_chords.cmake)
  list(APPEND scenes ${SCENARIO})
endforeach()
execute_process(COMMAND ${GOALS} ${SIM} ${CMAKE_CURRENT_LIST_DIR}/idle_stage.scn ${scenes} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lumaset-sim-goals ended with status ${status}")
endif()
