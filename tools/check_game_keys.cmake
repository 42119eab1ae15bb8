cmake_minimum_required(VERSION 3.25)
# The committed GAME KEYS file must be exactly what keyref prints.
#   -DKEYREF=<keyref> -DFILE=<docs/GAME KEYS.txt> -DOUT=<scratch file>
execute_process(COMMAND ${KEYREF} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "keyref ended with status ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${FILE} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "\"${FILE}\" is not what keyref prints now (${OUT}); after a change to a key table or "
    "its KeyDocs, run: build/native/tools/keyref > \"docs/GAME KEYS.txt\"")
endif()
