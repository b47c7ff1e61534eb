# Dialog templates 102 and 100 and the string table, as data.
add_library(qv_res STATIC
  dialog_templates.cpp
  strings.cpp
)
