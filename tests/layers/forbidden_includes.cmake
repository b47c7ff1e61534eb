# Fails when a source file in the folders includes a header (or a header from a folder) that they
# must not depend on; the files under EXCLUDE, if given, are not looked at:
#   cmake -DROOT=<source dir> -DFOLDER=platform -DFORBIDDEN="res|shell" -P forbidden_includes.cmake
#   cmake -DROOT=<source dir> -DFOLDER="platform|shell" -DEXCLUDE=platform/ui/testing
#         -DFORBIDDEN=platform/ui/testing -P forbidden_includes.cmake
string(REPLACE "|" ";" folders "${FOLDER}")
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE in_folder LIST_DIRECTORIES false "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.c"
       "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.in")
  if(NOT in_folder)
    message(FATAL_ERROR "no sources in ${ROOT}/${folder}")
  endif()
  list(APPEND sources ${in_folder})
endforeach()
if(EXCLUDE)
  list(FILTER sources EXCLUDE REGEX "^${ROOT}/${EXCLUDE}/")
endif()

set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${FORBIDDEN})[/.]")
  file(RELATIVE_PATH name "${ROOT}" "${source}")
  foreach(include IN LISTS includes)
    string(APPEND found "\n  ${name}: ${include}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${FOLDER}/ includes from ${FORBIDDEN}:${found}")
endif()
