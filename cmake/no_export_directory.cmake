# A DLL with no export directory at all. Even with every symbol excluded, the PE linker still
# emits an empty export table; the only way to be rid of it is a linker script that discards
# .edata. The script is the linker's own default, taken from the linker at configure time, with
# that one change.
execute_process(COMMAND ${CMAKE_LINKER} --shared --verbose
  OUTPUT_VARIABLE linker_verbose RESULT_VARIABLE linker_result)
string(FIND "${linker_verbose}" "==================================================" script_begin)
string(FIND "${linker_verbose}" "==================================================" script_end REVERSE)
if(NOT linker_result EQUAL 0 OR script_begin EQUAL -1 OR script_end LESS_EQUAL script_begin)
  message(FATAL_ERROR "cannot read the default linker script from ${CMAKE_LINKER}")
endif()
math(EXPR script_begin "${script_begin} + 50")
math(EXPR script_length "${script_end} - ${script_begin}")
string(SUBSTRING "${linker_verbose}" ${script_begin} ${script_length} linker_script)

set(edata_rule "  .edata BLOCK(__section_alignment__) :\n  {\n    *(.edata)\n  }\n")
set(discard_rule "  /DISCARD/ :\n  {\n")
string(FIND "${linker_script}" "${edata_rule}" edata_at)
string(FIND "${linker_script}" "${discard_rule}" discard_at)
if(edata_at EQUAL -1 OR discard_at EQUAL -1)
  message(FATAL_ERROR "the default linker script of ${CMAKE_LINKER} has no .edata rule to discard")
endif()
string(REPLACE "${edata_rule}" "" linker_script "${linker_script}")
string(REPLACE "${discard_rule}" "${discard_rule}    *(.edata)\n" linker_script "${linker_script}")

set(LUMASET_NO_EXPORTS_LINKER_SCRIPT ${CMAKE_BINARY_DIR}/no_export_directory.ld)
file(WRITE ${LUMASET_NO_EXPORTS_LINKER_SCRIPT} "${linker_script}")
