# The types a program writes its resources in, header-only: what res/ builds on, without the
# toolkit. The build of the resource-script generator for the build machine includes it too
# (tools/resource_script/), so the paths come from this file's place.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH qvSourceDir)
cmake_path(GET qvSourceDir PARENT_PATH qvSourceDir)
add_library(qv_ui_types INTERFACE)
target_sources(qv_ui_types INTERFACE FILE_SET HEADERS BASE_DIRS ${qvSourceDir}
               FILES ${CMAKE_CURRENT_LIST_DIR}/dialog_template.h ${CMAKE_CURRENT_LIST_DIR}/ids.h
                     ${CMAKE_CURRENT_LIST_DIR}/resources.h)
