cmake_minimum_required(VERSION 3.25)
# Copies a text file with Windows line ends, for users who open it in any Windows editor.
#   -DIN=<file> -DOUT=<file>
# file(READ) drops carriage returns, so the text holds LF line ends only.
file(READ "${IN}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
