cmake_minimum_required(VERSION 3.25)
# lumaset-takes --launch starting the fake host, which loads nothing itself (--loaded-by-launcher):
#   same      the host's run of SCENE, loaded by the launcher, equals its run loaded by itself,
#             trace for trace, and every contract holds in the lifecycle check of BUILD
#   alone     a build Lumaset does not know: the launcher says the report's why, and ends with 1
#   refused   a lumaset.dll the system cannot load: the system's reason, and the game goes on
#   missing   no lumaset.dll beside lumaset-takes.exe: nothing is started
#   no-game   a game that cannot be started: the system's reason
#   -DCASE=... -DHOST=<emulator;lumaset-host.exe> -DTAKES=<emulator;lumaset-takes.exe> -DOUT=<folder>
#   [-DSCENE=<scenario>] [-DBUILD=A|B]
list(GET HOST -1 host_exe)
list(GET TAKES -1 takes_exe)
list(REMOVE_AT TAKES -1)
set(emulator ${TAKES})
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(launch)
  execute_process(COMMAND ${emulator} ${LAUNCHER} --launch ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE errors)
  set(status ${status} PARENT_SCOPE)
  set(said "${said}${errors}" PARENT_SCOPE)
  file(WRITE ${OUT}/said.txt "${said}${errors}")
endfunction()

function(expect status_wanted pattern)
  if(NOT status EQUAL status_wanted OR NOT said MATCHES "${pattern}")
    message(FATAL_ERROR "lumaset-takes --launch (status ${status}, ${status_wanted} wanted) did not say '${pattern}':\n${said}")
  endif()
endfunction()

set(LAUNCHER ${takes_exe})
set(started "started [^\n]*lumaset-host.exe .process [0-9]+. with [^\n]*lumaset.dll loaded before the game's own code")
if(CASE STREQUAL "same")
  launch(${host_exe} -- ${SCENE} --build ${BUILD} --loaded-by-launcher --trace ${OUT}/launched.jsonl)
  expect(0 "${started}.*game build ${BUILD} recognised.*the game lumaset-takes started has ended .exit status 0.")
  execute_process(COMMAND ${HOST} ${SCENE} --build ${BUILD} --trace ${OUT}/loaded.jsonl RESULT_VARIABLE host_status)
  if(NOT host_status EQUAL 0)
    message(FATAL_ERROR "lumaset-host loading the DLL itself ended with ${host_status}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/launched.jsonl ${OUT}/loaded.jsonl RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the launched host's trace differs from the one of the host that loaded the DLL itself (${OUT})")
  endif()
  launch(${host_exe} -- --build ${BUILD} --loaded-by-launcher)
  expect(0 "build ${BUILD}: all contracts held")
elseif(CASE STREQUAL "alone")
  launch(${host_exe} -- --build unknown --loaded-by-launcher)
  expect(1 "${started}.*game .process [0-9]+.: Lumaset [0-9.]+: this game is neither build A nor build B; nothing was patched [^\n]+\n.*Lumaset left this game alone.*build unknown: all contracts held")
elseif(CASE STREQUAL "refused" OR CASE STREQUAL "missing")
  # A copy of lumaset-takes.exe in a folder of its own, with a lumaset.dll that is no DLL or none.
  file(COPY ${takes_exe} DESTINATION ${OUT})
  get_filename_component(name ${takes_exe} NAME)
  set(LAUNCHER ${OUT}/${name})
  if(CASE STREQUAL "refused")
    file(WRITE ${OUT}/lumaset.dll "not a DLL\n")
    launch(${host_exe} -- --loaded-by-launcher)
    expect(1 "lumaset-host.exe: the system refused to load the DLL: [^\n]+ .error [0-9]+.; the game goes on without Lumaset")
  else()
    launch(${host_exe} -- --loaded-by-launcher)
    expect(1 "no lumaset.dll beside lumaset-takes.exe .looked for [^\n]*lumaset.dll.: nothing started")
  endif()
elseif(CASE STREQUAL "no-game")
  launch(${OUT}/no-such-game.exe)
  expect(1 "no-such-game.exe: cannot start the game: [^\n]+ .error 2.")
else()
  message(FATAL_ERROR "no case ${CASE}")
endif()
message(STATUS "${said}")
