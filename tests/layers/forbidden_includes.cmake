# Fails when a source file in a folder includes a header from a folder it must not depend on:
#   cmake -DROOT=<source dir> -DFOLDER=platform -DFORBIDDEN="res|shell" -P forbidden_includes.cmake
file(GLOB_RECURSE sources LIST_DIRECTORIES false "${ROOT}/${FOLDER}/*.h" "${ROOT}/${FOLDER}/*.c"
     "${ROOT}/${FOLDER}/*.cpp" "${ROOT}/${FOLDER}/*.in")
if(NOT sources)
  message(FATAL_ERROR "no sources in ${ROOT}/${FOLDER}")
endif()

set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${FORBIDDEN})/")
  file(RELATIVE_PATH name "${ROOT}" "${source}")
  foreach(include IN LISTS includes)
    string(APPEND found "\n  ${name}: ${include}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${FOLDER}/ includes from ${FORBIDDEN}:${found}")
endif()
