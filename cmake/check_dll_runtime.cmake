# Fails when the unstripped DLL's symbol table holds a piece of the runtime the system never uses,
# each named by a pattern: the exception machinery and its unwinder, the demangler (which the
# verbose terminate handler brings), emulated thread-local storage and the POSIX threads it
# needs, and the C library's formatter.
#   -DNM=<nm of the toolchain> -DDLL=<the unstripped lumaset.dll>
set(unused_runtime __cxa_throw __cxa_begin_catch __gxx_personality _Unwind_ __cxa_demangle
  __emutls pthread_ __mingw_pformat __mingw_vsnprintf)
execute_process(COMMAND ${NM} ${DLL} RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${DLL} ended with status ${status}: ${errors}")
endif()
if(NOT symbols MATCHES "onScriptStep")
  message(FATAL_ERROR "${DLL} lists no onScriptStep: its symbol table is gone, so the check proves nothing")
endif()
foreach(name ${unused_runtime})
  string(REGEX MATCH "[^\n]*${name}[^\n]*" line "${symbols}")
  if(line)
    message(FATAL_ERROR "${DLL} carries ${name}, which the system never uses: ${line}")
  endif()
endforeach()
