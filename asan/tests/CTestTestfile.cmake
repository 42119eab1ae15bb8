# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/asan/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/asan/tests/lumaset_tests[1]_include.cmake")
add_test([=[first_run]=] "/work/main/asan/tests/lumaset_first_run_test")
set_tests_properties([=[first_run]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;33;add_test;/work/main/tests/CMakeLists.txt;0;")
