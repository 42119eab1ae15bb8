# lumaset-sim.exe under Wine against the native simulator: the same scene gives the same trace,
# byte for byte (the built-in demo, a take, ten minutes of seeded random chords).
if(NOT BUILD_TESTING)
  return()
endif()
foreach(case "demo|" "take|${PROJECT_SOURCE_DIR}/e2e/scenarios/take.scn" "first_session|${PROJECT_SOURCE_DIR}/docs/first_session.scn")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 scene)
  add_test(NAME sim_exe_trace_equals_native_${name}
    COMMAND ${CMAKE_COMMAND} -DSIM=${LUMASET_SIM} "-DSIM_EXE=${CMAKE_CROSSCOMPILING_EMULATOR};$<TARGET_FILE:lumaset-sim>"
            -DSCENE=${scene} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/sim_exe_${name}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/sim_exe_same_trace.cmake)
  set_tests_properties(sim_exe_trace_equals_native_${name} PROPERTIES TIMEOUT ${LUMASET_TEST_TIMEOUT})
endforeach()
add_test(NAME sim_exe_trace_equals_native_random_chords
  COMMAND ${CMAKE_COMMAND} -DSIM=${LUMASET_SIM} "-DSIM_EXE=${CMAKE_CROSSCOMPILING_EMULATOR};$<TARGET_FILE:lumaset-sim>"
          -DRANDOM_SEED=20261222 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/sim_exe_random_chords
          -P ${CMAKE_CURRENT_SOURCE_DIR}/sim_exe_same_trace.cmake)
set_tests_properties(sim_exe_trace_equals_native_random_chords PROPERTIES TIMEOUT ${LUMASET_TEST_TIMEOUT})
