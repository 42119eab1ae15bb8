# CMake generated Testfile for 
# Source directory: /work/main/substitute
# Build directory: /work/main/asan/substitute
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
