# Writes the C++ source that embeds the icon file, at build time:
#   cmake -DINPUT=<app.ico> -DOUTPUT=<app_icon.cpp> -P app_icon.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR QV_ICON_SIZE "${hexLength} / 2")

# Twelve bytes to a line.
set(QV_ICON_BYTES "")
set(offset 0)
while(offset LESS hexLength)
  string(SUBSTRING "${hex}" ${offset} 24 chunk)
  string(REGEX REPLACE "(..)" "0x\\1, " chunk "${chunk}")
  string(STRIP "${chunk}" chunk)
  string(APPEND QV_ICON_BYTES "    ${chunk}\n")
  math(EXPR offset "${offset} + 24")
endwhile()

configure_file(${CMAKE_CURRENT_LIST_DIR}/app_icon.cpp.in "${OUTPUT}" @ONLY)
