cmake_minimum_required(VERSION 3.25)
# Builds the release bundle with the package target, as a developer makes it, and checks the ZIP:
# exactly the DLL, lumaset-takes.exe, lumaset-sim.exe and the user documents in one folder, the
# DLL byte for byte the one the end-to-end tests load and the programs the ones they run, the
# documents the repository's with Windows line ends.
#   -DBUILD_DIR=<the Windows tree> -DZIP=<the ZIP it makes> -DTOP=<its folder> -DDLL=<lumaset.dll>
#   -DTAKES=<lumaset-takes.exe> -DSIM_EXE=<lumaset-sim.exe> -DDOCS=<docs/> -DSCRATCH=<a folder to
#   unpack into>
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target package RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the package target failed:\n${out}")
endif()
if(NOT EXISTS ${ZIP})
  message(FATAL_ERROR "the package target made no ${ZIP}:\n${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REPLACE "\n" ";" files "${listing}")
list(FILTER files EXCLUDE REGEX "/$|^$")
list(SORT files)
set(documents "READ ME.txt" "GAME KEYS.txt" "first_session.scn")
set(expected "${TOP}/GAME KEYS.txt" "${TOP}/READ ME.txt" "${TOP}/first_session.scn" "${TOP}/lumaset-sim.exe"
             "${TOP}/lumaset-takes.exe" "${TOP}/lumaset.dll")
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds [${files}], not [${expected}]")
endif()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${TOP}/lumaset.dll ${DLL} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the bundle's lumaset.dll is not ${DLL}, the one the end-to-end tests load")
endif()
foreach(program "lumaset-takes.exe|${TAKES}" "lumaset-sim.exe|${SIM_EXE}")
  string(REPLACE "|" ";" fields "${program}")
  list(GET fields 0 name)
  list(GET fields 1 tested)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${TOP}/${name} ${tested} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the bundle's ${name} is not ${tested}, the one the tests run")
  endif()
endforeach()
# The documents' text must be the repository's, and every line must end in CR LF: the packed file
# is then the source, whose lines end in LF alone, with one CR more for each line.
foreach(doc ${documents})
  set(packed "${SCRATCH}/${TOP}/${doc}")
  set(source "${DOCS}/${doc}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol "${packed}" "${source}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the bundle's ${doc} is not docs/${doc}")
  endif()
  file(READ "${source}" text)
  string(REGEX MATCHALL "\n" line_ends "${text}")
  list(LENGTH line_ends count)
  file(SIZE "${packed}" packed_size)
  file(SIZE "${source}" source_size)
  math(EXPR expected "${source_size} + ${count}")
  if(NOT packed_size EQUAL expected OR count EQUAL 0)
    message(FATAL_ERROR "the bundle's ${doc} has lines that do not end in CR LF")
  endif()
endforeach()
