# Writes OUTPUT with Windows line ends from the files INPUTS (a list), one after the other, with
# Windows' words where they mark Linux's and Windows' apart (res/platform_words.cmake).
#   cmake -DOUTPUT=<file> -DINPUTS=<file>[;<file>...] -P crlf.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../res/platform_words.cmake)
set(text "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} content)
  string(APPEND text "${content}")
endforeach()
qv_platform_words(windows "${text}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
