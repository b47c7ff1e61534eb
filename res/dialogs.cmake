# Dialog templates 102 and 100 and the string table, as data in the dialog framework's types; with
# the icon (assets.cmake), the table that the program hands the framework (resources.h).
add_library(qv_res STATIC
  dialog_templates.cpp
  resources.cpp
  strings.cpp
)
target_link_libraries(qv_res PUBLIC qv_ui_types)
