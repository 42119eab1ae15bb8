# One scene through the native simulator and through lumaset-sim.exe under Wine: the two traces
# must be the same, byte for byte. Without SCENE, the built-in demo; with RANDOM_SEED, ten minutes
# of seeded random chords written first (e2e/random_chords.cmake).
#   -DSIM=<native lumaset-sim> -DSIM_EXE=<emulator;lumaset-sim.exe> -DOUT=<prefix> [-DSCENE=<file>]
#   [-DRANDOM_SEED=<n>]
cmake_minimum_required(VERSION 3.20)
if(RANDOM_SEED)
  execute_process(COMMAND ${CMAKE_COMMAND} -DOUT=${OUT} -DSEED=${RANDOM_SEED} -DMINUTES=10 -DSCENARIO_ONLY=1
                          -P ${CMAKE_CURRENT_LIST_DIR}/../e2e/random_chords.cmake RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the random chords could not be written")
  endif()
  set(SCENE ${OUT}.scn)
endif()
foreach(sim native windows)
  set(program ${SIM})
  if(sim STREQUAL "windows")
    set(program ${SIM_EXE})
  endif()
  execute_process(COMMAND ${program} ${SCENE} -q --trace ${OUT}.${sim}.jsonl
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE errors)
  set(status_${sim} ${status})
  set(said_${sim} "${said}")
endforeach()
if(NOT status_native EQUAL status_windows OR NOT said_native STREQUAL said_windows)
  message(FATAL_ERROR "the two simulators ended differently:\nnative (${status_native}):\n${said_native}\n"
                      "lumaset-sim.exe (${status_windows}):\n${said_windows}")
endif()
file(SHA256 ${OUT}.native.jsonl native)
file(SHA256 ${OUT}.windows.jsonl windows)
if(NOT native STREQUAL windows)
  message(FATAL_ERROR "lumaset-sim.exe's trace ${OUT}.windows.jsonl differs from the native one, ${OUT}.native.jsonl")
endif()
file(SIZE ${OUT}.native.jsonl size)
message(STATUS "the same trace, ${size} bytes, and the same summary:\n${said_native}")
