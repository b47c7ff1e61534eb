# One small page per help context beside the help page, leading to the context's section: F1 opens
# it where the desktop's viewer drops the section of an address (xdg-open does for a file). A
# context is 0x20000 plus the dialog's template number (the main dialog 102, the About box 100).
set(qv_help_contexts "0x20066=The main dialog" "0x20064=The About box")
foreach(qv_context IN LISTS qv_help_contexts)
  string(REPLACE "=" ";" qv_context "${qv_context}")
  list(GET qv_context 0 qv_help_number)
  list(GET qv_context 1 QV_HELP_SECTION)
  set(QV_HELP_TARGET "Quorvellin.html#context-${qv_help_number}")
  set(qv_help_page ${CMAKE_BINARY_DIR}/shell/Quorvellin-context-${qv_help_number}.html)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/help_context.html.in ${qv_help_page} @ONLY)
  if(NOT WIN32)
    install(FILES ${qv_help_page} DESTINATION ${QV_DOC_DIR})
  endif()
endforeach()
