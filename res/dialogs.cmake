# Dialog templates 102 and 100 and the string table, as data in the dialog framework's types; with
# the icon below, the table that the program hands the framework (resources.h).
# Paths from this file's place: the generator's build for the build machine includes it too
# (tools/resource_script/).
add_library(qv_res STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialog_templates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strings.cpp
)
target_link_libraries(qv_res PUBLIC qv_ui_types)

# Icon group 128: res/app.ico embedded into qv_res at build time (qv::res::AppIconData).
set(appIconSource ${CMAKE_CURRENT_BINARY_DIR}/app_icon.cpp)
add_custom_command(
  OUTPUT ${appIconSource}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_LIST_DIR}/app.ico -DOUTPUT=${appIconSource}
          -P ${CMAKE_CURRENT_LIST_DIR}/app_icon.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/app.ico ${CMAKE_CURRENT_LIST_DIR}/app_icon.cmake
          ${CMAKE_CURRENT_LIST_DIR}/app_icon.cpp.in
  COMMENT "Embedding res/app.ico"
  VERBATIM)
target_sources(qv_res PRIVATE ${appIconSource})
