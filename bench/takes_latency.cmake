# The companion's latency under Wine, beside its goal: lumaset-takes plays a take of 300 chords (INSERT T and DELETE T in turn)
# into a probe that stands for the game, while 15 busy loops run; the probe times each release
# from the stage's line for the chord to the chord reading up in its own process. A menu must not
# step twice for one tap: the 99th percentile stays within a 60 fps frame.
#   -DPROBE=<lumaset-wine-probe.exe> -DTAKES=<lumaset-takes.exe> -DOUT=<prefix>
cmake_minimum_required(VERSION 3.20)
set(CHORDS 300)
set(LOOPS 15)
set(take "at 500 take\n")
math(EXPR pairs "${CHORDS} / 2")
foreach(i RANGE 1 ${pairs})
  string(APPEND take "chord INSERT T\nchord DELETE T\n")
endforeach()
string(APPEND take "run 600000\n")
file(WRITE ${OUT}.scn "${take}")
execute_process(COMMAND wine ${PROBE} latency-game ${CHORDS} ${LOOPS}
                COMMAND wine ${TAKES} ${OUT}.scn --start-at-take-time
                RESULTS_VARIABLE statuses OUTPUT_VARIABLE said ERROR_VARIABLE errors)
list(GET statuses 0 probe_status)
list(GET statuses 1 takes_status)
string(REGEX MATCH "take release latency[^\n]*" figures "${errors}")
if(figures STREQUAL "" OR NOT takes_status EQUAL 0)
  message(FATAL_ERROR "the latency probe (status ${probe_status}) or lumaset-takes (status ${takes_status}) failed:\n${said}${errors}")
endif()
message("${figures}")
if(NOT probe_status EQUAL 0)
  message(FATAL_ERROR "lumaset-takes: the release latency missed its goal")
endif()
