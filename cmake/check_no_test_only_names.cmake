# Fails when the symbol table of any of the files holds one of the test-only names: the DLL, and
# the system library it links, where an unused hook would sit without reaching the DLL. Each file
# must list the system's own step logic, so that one without a symbol table cannot pass.
#   -DNM=<nm of the toolchain> -DFILES=<file;file...> -DNAMES=<name;name...>
foreach(file ${FILES})
  execute_process(COMMAND ${NM} ${file} RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${file} ended with status ${status}: ${errors}")
  endif()
  if(NOT symbols MATCHES "onScriptStep")
    message(FATAL_ERROR "${file} lists no onScriptStep: its symbol table is gone, so the check proves nothing")
  endif()
  # A C++ name is mangled as its length and the identifier; a C name is the identifier behind '_'.
  foreach(name ${NAMES})
    string(LENGTH "${name}" length)
    string(REGEX MATCH "[^\n]*(${length}${name}|[ _]_${name}\n)[^\n]*" line "${symbols}")
    if(line)
      message(FATAL_ERROR "${file} carries the test-only ${name}: ${line}")
    endif()
  endforeach()
endforeach()
