# Writes OUTPUT with Windows line ends from the files INPUTS (a list), one after the other.
#   cmake -DOUTPUT=<file> -DINPUTS=<file>[;<file>...] -P crlf.cmake
set(text "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} content)
  string(APPEND text "${content}")
endforeach()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
