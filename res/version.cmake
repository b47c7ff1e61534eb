# Reads the version record res/version.ini.
#   qv_read_version_record(<file> <prefix>) sets <prefix>_LINES, the record's lines in file order
#   (section headers and entries, without comments and blank lines), and <prefix>_<Key> to the value
#   of each "Key=Value" entry.
function(qv_read_version_record file prefix)
  file(STRINGS "${file}" fileLines)
  set(lines "")
  foreach(line IN LISTS fileLines)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(line MATCHES "^([A-Za-z]+)=(.*)$")
      set(${prefix}_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    elseif(NOT line MATCHES "^\\[[A-Za-z0-9 ]+\\]$")
      message(FATAL_ERROR "${file}: neither a section header nor an entry: ${line}")
    endif()
    list(APPEND lines "${line}")
  endforeach()
  set(${prefix}_LINES "${lines}" PARENT_SCOPE)
endfunction()

# Turns the record's lines into the body of a C++ string literal: one NUL-terminated line each.
function(qv_version_record_literal prefix out)
  set(literal "")
  foreach(line IN LISTS ${prefix}_LINES)
    string(REPLACE "\\" "\\\\" line "${line}")
    string(REPLACE "\"" "\\\"" line "${line}")
    if(NOT literal STREQUAL "")
      string(APPEND literal "\\0\"\n")
    endif()
    string(APPEND literal "    \"${line}")
  endforeach()
  set(${out} "${literal}\"" PARENT_SCOPE)
endfunction()
