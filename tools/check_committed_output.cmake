cmake_minimum_required(VERSION 3.25)
# A committed file that a program prints (GAME KEYS by keyref, the simulator's help) must be
# exactly what the program prints now, so that what a reader finds without a build is current.
#   -DPROGRAM=<program> [-DARGS=<its arguments, a list>] -DFILE=<the committed file>
#   -DOUT=<scratch file> -DREMAKE=<the command that writes the file again>
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} ended with status ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${FILE} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "\"${FILE}\" is not what ${PROGRAM} ${ARGS} prints now (${OUT}); write it again: ${REMAKE}")
endif()
