# Runs the simulator twice on one scenario, each run a fresh process, and compares the traces
# and the final states byte for byte.
foreach(run 1 2)
  execute_process(COMMAND ${SIM} ${SCENARIO} --quiet --trace ${OUT}.${run}.jsonl --state ${OUT}.${run}.json
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "run ${run} ended with status ${status}")
  endif()
endforeach()
foreach(kind jsonl json)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}.1.${kind} ${OUT}.2.${kind} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the two runs wrote different ${OUT}.*.${kind}")
  endif()
endforeach()
file(READ ${OUT}.1.jsonl trace)
if(NOT trace MATCHES "\"kind\":\"command\"")
  message(FATAL_ERROR "the trace holds no command")
endif()
