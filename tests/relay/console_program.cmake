# Fails unless the Windows program file is a console program (subsystem CUI), which a service
# wrapper or a command prompt runs with its standard streams:
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<quorvellin-relay.exe> -P console_program.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)")
  string(REGEX MATCH "\nSubsystem[ \t][^\n]*" subsystem "${headers}")
  message(FATAL_ERROR "${PROGRAM} is not a console program: ${subsystem}")
endif()
