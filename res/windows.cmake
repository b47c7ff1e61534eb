# The program's Windows resources: a resource script written at build time from the resource table,
# version.ini and the application manifest by resource_script, a tool built with the build host's compiler (the program may
# be cross-built), and compiled by windres into the object library qv_resources_rc.
find_program(QV_HOST_CXX NAMES c++ g++ REQUIRED)
set(versionFile ${CMAKE_CURRENT_LIST_DIR}/version.ini)
set(manifestFile ${CMAKE_CURRENT_LIST_DIR}/quorvellin.manifest)
set(generator ${CMAKE_CURRENT_BINARY_DIR}/resource_script)
set(generatorSources
  ${CMAKE_CURRENT_LIST_DIR}/resource_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_templates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strings.cpp
  ${appIconSource}
)
add_custom_command(
  OUTPUT ${generator}
  COMMAND ${QV_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -I${CMAKE_SOURCE_DIR}
          ${generatorSources} -o ${generator}
  DEPENDS ${generatorSources} ${CMAKE_CURRENT_LIST_DIR}/resource_ids.h
          ${CMAKE_CURRENT_LIST_DIR}/resources.h ${CMAKE_CURRENT_LIST_DIR}/dialogs.h
          ${CMAKE_CURRENT_LIST_DIR}/app_icon.h ${CMAKE_SOURCE_DIR}/platform/ui/dialog_template.h
          ${CMAKE_SOURCE_DIR}/platform/ui/resources.h ${CMAKE_SOURCE_DIR}/platform/ui/ids.h
  COMMENT "Building the resource script generator for the build host"
  VERBATIM)

set(script ${CMAKE_CURRENT_BINARY_DIR}/quorvellin.rc)
add_custom_command(
  OUTPUT ${script} ${CMAKE_CURRENT_BINARY_DIR}/icon_128.ico
  COMMAND ${generator} ${script} ${CMAKE_CURRENT_BINARY_DIR} ${versionFile} ${manifestFile}
  DEPENDS ${generator} ${versionFile} ${manifestFile}
  COMMENT "Writing the resource script from res/"
  VERBATIM)
add_library(qv_resources_rc OBJECT ${script})
