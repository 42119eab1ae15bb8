# Plays one scenario on the simulator and on the fake host with the real DLL, and compares the
# two traces line for line. With BUILTIN_DEMO set, the scenario must also be the simulator's own
# demo: its trace equals that of the simulator run without a scenario.
#   -DSIM=... -DHOST=<emulator;exe> -DSCENARIO=... -DBUILD=A|B -DOUT=<prefix> [-DBUILTIN_DEMO=1]
execute_process(COMMAND ${SIM} ${SCENARIO} --quiet --trace ${OUT}.sim.jsonl RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lumaset-sim ended with status ${status}")
endif()
execute_process(COMMAND ${HOST} ${SCENARIO} --trace ${OUT}.host.jsonl --build ${BUILD}
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lumaset-host ended with status ${status}:\n${errors}")
endif()

# How long the longest step held the host thread comes on the fake host's standard output, apart
# from the traces: shown, never judged here, as the machine's load moves it (./dev.sh bench has
# it beside its goal).
if(NOT said MATCHES "longest host step: ([0-9]+) us over ([0-9]+) steps")
  message(FATAL_ERROR "lumaset-host did not say its longest host step:\n${said}")
endif()
set(longest_step_us ${CMAKE_MATCH_1})
message(STATUS "build ${BUILD}: longest host step: ${longest_step_us} us over ${CMAKE_MATCH_2} steps")

function(compare_traces expected actual)
  file(STRINGS ${expected} expected_lines)
  file(STRINGS ${actual} actual_lines)
  list(LENGTH expected_lines expected_count)
  list(LENGTH actual_lines actual_count)
  set(line 0)
  foreach(expected_line actual_line IN ZIP_LISTS expected_lines actual_lines)
    math(EXPR line "${line} + 1")
    if(NOT expected_line STREQUAL actual_line)
      message(FATAL_ERROR "${actual} differs from ${expected} at line ${line}:\n  ${actual_line}\n  ${expected_line}")
    endif()
  endforeach()
  if(NOT expected_count EQUAL actual_count)
    message(FATAL_ERROR "${actual} has ${actual_count} lines, ${expected} ${expected_count}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${actual} and ${expected} differ in their bytes")
  endif()
endfunction()

# The fake host's trace begins with the DLL's report of its attachment, which the simulator has
# no part in: one line of its own kind, then the same lines as the simulator's.
file(STRINGS ${OUT}.host.jsonl host_lines)
list(GET host_lines 0 first_line)
if(NOT first_line MATCHES "^\\{\"t\":0,\"kind\":\"report\",\"text\":\"Lumaset [^\"]*: game build ${BUILD} recognised; all four patch sites patched\\.\"\\}$")
  message(FATAL_ERROR "${OUT}.host.jsonl does not begin with the DLL's report: ${first_line}")
endif()
file(READ ${OUT}.host.jsonl host_trace)
string(LENGTH "${first_line}" first_length)
math(EXPR rest_start "${first_length} + 1")
string(SUBSTRING "${host_trace}" ${rest_start} -1 host_rest)
file(WRITE ${OUT}.host.run.jsonl "${host_rest}")
compare_traces(${OUT}.sim.jsonl ${OUT}.host.run.jsonl)
file(READ ${OUT}.sim.jsonl trace)
if(NOT trace MATCHES "\"kind\":\"command\"")
  message(FATAL_ERROR "the trace holds no command")
endif()
if(BUILTIN_DEMO)
  execute_process(COMMAND ${SIM} --quiet --trace ${OUT}.builtin.jsonl RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lumaset-sim's demo ended with status ${status}")
  endif()
  compare_traces(${OUT}.builtin.jsonl ${OUT}.sim.jsonl)
endif()
