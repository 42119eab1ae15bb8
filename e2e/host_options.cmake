# lumaset-host's command line, case by case: what it refuses before the DLL is loaded (status 2,
# the fault named, the usage after it, every file as it was), and where its standard output
# leads: a full one is an error, a pipe whose reader is gone ends it without a word.
# Each GROUP is a test of its own, so that the runs under Wine, a few seconds each, share the
# time-out by groups.
#   -DHOST=<emulator;exe> -DOUT=<folder> -DGROUP=numbers|files|stdout-help|stdout-lifecycle|stdout-scenario
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(scenario ${OUT}/x.scn)
set(scenario_text "run 100\n")
file(WRITE ${scenario} "${scenario_text}")
file(CREATE_LINK ${scenario} ${OUT}/link.scn)

set(failures "")
# expect(NAME STATUS ERROR_REGEX): the run just made, from `status` and `err`.
macro(expect name expected_status expected_err)
  file(READ ${scenario} now)
  if(NOT status EQUAL ${expected_status} OR NOT err MATCHES "${expected_err}" OR NOT now STREQUAL scenario_text)
    string(APPEND failures "\n${name}: status ${status} (not ${expected_status}), standard error:\n${err}")
  endif()
endmacro()
# check(NAME STATUS ERROR_REGEX ARGS...): one run with standard output to a file.
macro(check name expected_status expected_err)
  execute_process(COMMAND ${HOST} ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  expect(${name} ${expected_status} "${expected_err}")
endmacro()

set(usage "\r?\nusage: lumaset-host")
if(GROUP STREQUAL "numbers")
check(unknown_argument 2 "^lumaset-host: unknown argument '--bild'${usage}" --bild A)
foreach(count 3x 1e3 4294967297 0 -1 0x10)
  check("fresh_starts_${count}" 2 "^lumaset-host: --fresh-starts: '${count}' is no whole number from 1 to 1000000${usage}"
        --fresh-starts "${count}")
endforeach()
execute_process(COMMAND ${HOST} --fresh-starts "" RESULT_VARIABLE status ERROR_VARIABLE err)
expect(fresh_starts_empty 2 "^lumaset-host: --fresh-starts: '' is no whole number from 1 to 1000000${usage}")
endif()

if(GROUP STREQUAL "files")
check(trace_without_scenario 2 "^lumaset-host: --trace needs a scenario: it is the scenario's trace${usage}"
      --trace ${OUT}/t.jsonl)
check(trace_is_the_scenario 2 "^lumaset-host: --trace '${scenario}' is the scenario's own file [(]'${scenario}'[)]: it would be overwritten${usage}"
      ${scenario} --trace ${scenario})
check(trace_is_a_hard_link_to_the_scenario 2 "^lumaset-host: --trace '${OUT}/link.scn' is the scenario's own file"
      ${scenario} --trace ${OUT}/link.scn)
# Empty arguments do not survive a list, so these stand as they are.
execute_process(COMMAND ${HOST} "" RESULT_VARIABLE status ERROR_VARIABLE err)
expect(empty_scenario_name 2 "^lumaset-host: an empty name is no scenario file${usage}")
execute_process(COMMAND ${HOST} ${scenario} --trace "" RESULT_VARIABLE status ERROR_VARIABLE err)
expect(empty_trace_name 2 "^lumaset-host: --trace: the file name is empty${usage}")
execute_process(COMMAND ${HOST} --dll "" RESULT_VARIABLE status ERROR_VARIABLE err)
expect(empty_dll_name 2 "^lumaset-host: --dll: the file name is empty${usage}")
check(scenario_with_fresh_starts 2 "^lumaset-host: a scenario runs alone, without --fresh-starts or --stray-command${usage}"
      ${scenario} --fresh-starts 5)
if(EXISTS ${OUT}/t.jsonl)
  set(failures "${failures}\na refused run wrote its trace")
endif()
endif()

# Standard output full, then a pipe without a reader (a FIFO opened for writing while only this
# shell reads it, whose reading end is then closed): the help, the lifecycle check with the DLL
# and a scenario played with it.
list(JOIN HOST "' '" host_words)
set(run_stdout-help "--help")
set(run_stdout-lifecycle "--build A")
set(run_stdout-scenario "${scenario} --build A")
if(DEFINED run_${GROUP})
  set(run "${run_${GROUP}}")
  execute_process(COMMAND bash -c "exec '${host_words}' ${run} >/dev/full" RESULT_VARIABLE status ERROR_VARIABLE err)
  expect("${run} on a full standard output" 1 "^lumaset-host: standard output: No space left on device\r?\n$")
  file(REMOVE ${OUT}/pipe)
  execute_process(COMMAND bash -c "mkfifo '${OUT}/pipe' && exec 4<>'${OUT}/pipe' 5>'${OUT}/pipe' 4<&- && exec '${host_words}' ${run} >&5"
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  expect("${run} on a closed pipe" 141 "^$")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
