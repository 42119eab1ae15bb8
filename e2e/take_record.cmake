cmake_minimum_required(VERSION 3.25)
# Record a take by playing, and play it again: a scene played by hand into the real DLL on the
# fake host (the probe's raw presses with uneven holds, some too short to be read, some read more
# than once; those that open and close a menu held long enough for a machine kept busy), recorded by lumaset-takes --record while 15 busy loops run; then the recording played
# by the companion into a game started afresh, and rehearsed by the simulator with the scene's
# walk. All three must do the same deeds (each chord, each menu's choice; the way a menu is
# stepped to its choice is the take's own) and end with the same models, hour and weather. Both
# games are started by lumaset-takes --launch.
#   -DSIM=... -DPROBE=<emulator;lumaset-wine-probe.exe> -DHOST=<emulator;lumaset-host.exe>
#   -DSCENE=<the host's scene> -DOUT=<folder>
list(GET HOST -1 host_exe)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(take ${OUT}/hand.scn)

function(play_in_the_game what)
  execute_process(COMMAND ${PROBE} companion ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE errors)
  file(WRITE ${OUT}/${what}.txt "${said}${errors}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${what} run (status ${status}):\n${errors}\nlumaset-takes said:\n${said}")
  endif()
endfunction()

function(game_of what)
  set(game --launch ${host_exe} -- ${SCENE} --real-time --loaded-by-launcher --trace ${OUT}/${what}.jsonl
      --state ${OUT}/${what}.state.json PARENT_SCOPE)
endfunction()

game_of(hand)
play_in_the_game(hand --record ${take} ${game} --
  "wait=game (process" front busy=15 "wait=stage: stage begins" press=SPACE:8000 "wait=stage: stage ready"
  press=INSERT+9:40 sleep=800 press=INSERT+9:1500 sleep=800
  press=INSERT+1:1200 sleep=600 press=PRIOR:300 sleep=300 press=PRIOR:900 sleep=300 press=NEXT:60 sleep=400
  press=BACK:600 sleep=800 press=INSERT+0:1200 sleep=600 press=NEXT:300 sleep=300 press=BACK:600 sleep=1500
  record "wait=recorded " "wait=the game lumaset-takes started has ended" status=0)
if(NOT EXISTS ${take})
  message(FATAL_ERROR "no take was recorded")
endif()

game_of(played)
play_in_the_game(played ${take} ${game} --
  "wait=game (process" front busy=15 start "wait=the take played to its end"
  "wait=the game lumaset-takes started has ended" status=0)

# The rehearsal: the scene's walk among the take's steps, as its first lines say.
file(READ ${take} recorded)
file(STRINGS ${SCENE} walk REGEX "^at [0-9]+ player ")
string(REPLACE "at 0 take\n" "at 0 take\n${walk}\n" rehearsal "${recorded}")
file(WRITE ${OUT}/rehearsal.scn "${rehearsal}")
execute_process(COMMAND ${SIM} ${OUT}/rehearsal.scn --trace ${OUT}/rehearsed.jsonl --state ${OUT}/rehearsed.state.json
                RESULT_VARIABLE sim_status OUTPUT_VARIABLE sim_said ERROR_VARIABLE sim_errors)
if(NOT sim_status EQUAL 0)
  message(FATAL_ERROR "the rehearsal (status ${sim_status}):\n${sim_said}${sim_errors}")
endif()

# The stage's deeds of a run, its menus' steps left out.
function(deeds_of what out)
  file(STRINGS ${OUT}/${what}.jsonl lines REGEX "\"kind\":\"said\"")
  set(deeds "")
  foreach(line ${lines})
    string(REGEX REPLACE ".*\"text\":\"Lumaset stage [0-9]+: ([^\"]*)\".*" "\\1" deed "${line}")
    if(NOT deed MATCHES "^menu [a-z]+ (up|down) ")
      list(APPEND deeds "${deed}")
    endif()
  endforeach()
  set(${out} "${deeds}" PARENT_SCOPE)
endfunction()

# The models of the actors and cars, the hour and the weather at the end.
function(world_of what out)
  file(READ ${OUT}/${what}.state.json json)
  set(world "")
  foreach(kind actors cars)
    string(JSON count LENGTH "${json}" ${kind})
    if(count GREATER 0)
      math(EXPR last "${count} - 1")
      foreach(i RANGE ${last})
        string(JSON model GET "${json}" ${kind} ${i} model)
        list(APPEND world "${kind}:${model}")
      endforeach()
    endif()
  endforeach()
  string(JSON hours GET "${json}" clock hours)
  string(JSON weather GET "${json}" weather)
  list(APPEND world "hour:${hours}" "weather:${weather}")
  set(${out} "${world}" PARENT_SCOPE)
endfunction()

deeds_of(hand hand_deeds)
world_of(hand hand_world)
if(NOT hand_deeds MATCHES "menu actor confirm" OR NOT hand_deeds MATCHES "chord INSERT 9")
  message(FATAL_ERROR "the hand-played run did not cast an actor and change the weather: ${hand_deeds}")
endif()
foreach(what played rehearsed)
  deeds_of(${what} deeds)
  world_of(${what} world)
  if(NOT deeds STREQUAL hand_deeds)
    message(FATAL_ERROR "the ${what} run's deeds differ from the hand-played run's:\n${deeds}\n${hand_deeds}\nthe take:\n${recorded}")
  endif()
  if(NOT world STREQUAL hand_world)
    message(FATAL_ERROR "the ${what} run ended in another world: ${world}, not ${hand_world}")
  endif()
endforeach()
message(STATUS "recorded, played and rehearsed alike: ${hand_deeds}; ${hand_world}")
