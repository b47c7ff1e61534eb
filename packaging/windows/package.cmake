# Makes the Windows packages of a build (run by its "package" target, see windows.cmake):
# the program folder installed into a stage, its programs stripped with their debug information
# kept apart, then the zip, the debug zip and the MSI in BUILD_DIR.
#   cmake -DBUILD_DIR= -DCONFIG= -DNAME= -DVERSION= -DUPGRADE_CODE= -DWIN64=yes|no -DWXS= -DICON=
#         -DOBJCOPY= -DSTRIP= -DWIXL= -DWIXL_HEAT= -DMSIINFO= -DMSIBUILD= -P package.cmake
foreach(tool WIXL WIXL_HEAT MSIINFO MSIBUILD)
  if(NOT ${tool})
    message(FATAL_ERROR "The MSI needs wixl, wixl-heat, msiinfo and msibuild (apt-get install wixl msitools)")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

set(work ${BUILD_DIR}/package-windows)
set(stage ${work}/${NAME})
set(debug ${work}/${NAME}-debug)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${debug})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG} --prefix ${stage})

# Every program and DLL: its debug sections into <file>.debug, then stripped, with a link to the
# debug file that a debugger follows when the file is put beside it.
file(GLOB_RECURSE binaries ${stage}/*.exe ${stage}/*.dll)
foreach(binary IN LISTS binaries)
  get_filename_component(name ${binary} NAME)
  run(${OBJCOPY} --only-keep-debug ${binary} ${debug}/${name}.debug)
  run(${STRIP} --strip-all ${binary})
  execute_process(COMMAND ${OBJCOPY} --add-gnu-debuglink=${name}.debug ${binary}
                  WORKING_DIRECTORY ${debug} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed to link ${binary} to its debug file")
  endif()
endforeach()

set(zip ${BUILD_DIR}/${NAME}.zip)
set(debugZip ${BUILD_DIR}/${NAME}-debug.zip)
file(REMOVE ${zip} ${debugZip})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${NAME}
                WORKING_DIRECTORY ${work} RESULT_VARIABLE zipped)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${debugZip} --format=zip ${NAME}-debug
                WORKING_DIRECTORY ${work} RESULT_VARIABLE debugZipped)
if(NOT zipped EQUAL 0 OR NOT debugZipped EQUAL 0)
  message(FATAL_ERROR "failed to write the zips")
endif()

# The MSI: every file of the folder but the program and its help page, which the descriptor
# declares itself with their shortcuts, as components from wixl-heat. wixl takes the paths relative
# to its working directory.
file(GLOB_RECURSE files RELATIVE ${work} ${stage}/*)
list(REMOVE_ITEM files ${NAME}/Quorvellin.exe ${NAME}/Quorvellin.html)
list(SORT files)
list(JOIN files "\n" fileList)
file(WRITE ${work}/files.txt "${fileList}\n")
set(heatArgs --prefix ${NAME}/ --directory-ref INSTALLDIR --component-group ProgramFolder
             --var var.SourceDir)
if(WIN64)
  list(APPEND heatArgs --win64)
  set(arch x64)
  set(programFiles ProgramFiles64Folder)
else()
  set(arch x86)
  set(programFiles ProgramFilesFolder)
endif()
execute_process(COMMAND ${WIXL_HEAT} ${heatArgs} INPUT_FILE ${work}/files.txt
                OUTPUT_FILE ${work}/folder.wxs RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wixl-heat failed")
endif()
# "Apps & features" shows the folder's size, in kilobytes.
file(GLOB_RECURSE staged ${stage}/*)
set(folderBytes 0)
foreach(file IN LISTS staged)
  file(SIZE ${file} size)
  math(EXPR folderBytes "${folderBytes} + ${size}")
endforeach()
math(EXPR sizeKB "(${folderBytes} + 1023) / 1024")
string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" release ${VERSION})
string(REGEX MATCH "[0-9]+$" build ${VERSION})
file(COPY ${WXS} ${ICON} DESTINATION ${work})
get_filename_component(wxs ${WXS} NAME)
get_filename_component(icon ${ICON} NAME)
set(msi ${BUILD_DIR}/${NAME}.msi)
file(REMOVE ${msi})
execute_process(
  COMMAND ${WIXL} --arch ${arch} --output ${NAME}.msi
          -D Version=${VERSION} -D UpgradeCode=${UPGRADE_CODE} -D ProgramFiles=${programFiles}
          -D Win64=${WIN64} -D SourceDir=${NAME} -D Icon=${icon} -D Release=${release}
          -D Build=${build} -D SizeKB=${sizeKB} ${wxs} folder.wxs
  WORKING_DIRECTORY ${work} RESULT_VARIABLE result ERROR_VARIABLE wixlErrors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wixl failed:\n${wixlErrors}")
endif()

# wixl writes the upgrade of older versions only: the same version is taken as older too, since
# Windows Installer compares three of the version's four numbers (1.0.0.2 replaces 1.0.0.1).
# 513: migrate the features (1), include the maximum (0x200).
execute_process(COMMAND ${MSIINFO} export ${NAME}.msi Upgrade WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE upgrade RESULT_VARIABLE result)
string(REPLACE "\t1\t\tWIX_UPGRADE_DETECTED" "\t513\t\tWIX_UPGRADE_DETECTED" sameToo "${upgrade}")
if(NOT result EQUAL 0 OR sameToo STREQUAL upgrade)
  message(FATAL_ERROR "the MSI's upgrade table is not as wixl writes it:\n${upgrade}")
endif()
file(WRITE ${work}/Upgrade.idt "${sameToo}")
execute_process(COMMAND ${MSIBUILD} ${NAME}.msi -i Upgrade.idt WORKING_DIRECTORY ${work}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msibuild failed to write the upgrade table")
endif()
# The relay's folders in %ProgramData% (quorvellin.wxs), as SDDL (wixl writes no permissions):
# the configuration changed by administrators and SYSTEM only, read by users and the service's
# account (LocalService); its logs folder also written by that account.
set(readOnly "(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)")
string(REPLACE "OICI" "" readOnlyFile "${readOnly}(A;OICI;0x1200a9;;;LS)")
string(JOIN "\n" locks
  "MsiLockPermissionsEx\tLockObject\tTable\tSDDLText\tCondition"
  "s72\ts72\ts32\ts255\tS255"
  "MsiLockPermissionsEx\tMsiLockPermissionsEx"
  "RelayConfigFolder\tRelayConfigFolder\tCreateFolder\tD:PAI${readOnly}(A;OICI;0x1200a9;;;LS)\t"
  "RelayConfigFile\trelay.conf\tFile\tD:PAI${readOnlyFile}\t"
  "RelayLogFolder\tRelayLogFolder\tCreateFolder\tD:PAI${readOnly}(A;OICI;0x1301bf;;;LS)\t"
  "")
file(WRITE ${work}/MsiLockPermissionsEx.idt "${locks}")
execute_process(COMMAND ${MSIBUILD} ${NAME}.msi -i MsiLockPermissionsEx.idt WORKING_DIRECTORY ${work}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msibuild failed to write the relay folders' permissions")
endif()
# Removing the package (not replacing it by a newer one) removes the service of the README's
# steps with the relay's own command, after StopServices: 3170 = an exe in a folder (34), its
# exit code ignored (64: none may be installed), deferred without impersonation (3072).
execute_process(COMMAND ${MSIINFO} export ${NAME}.msi InstallExecuteSequence
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE sequence RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msiinfo failed to read the install sequence")
endif()
# The table is replaced whole on import: the actions the descriptor made (the remembered
# folder's) go in again beside the new one.
execute_process(COMMAND ${MSIINFO} export ${NAME}.msi CustomAction
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE actions RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT actions MATCHES "^Action\tType\tSource\tTarget")
  message(FATAL_ERROR "msiinfo failed to read the custom actions:\n${actions}")
endif()
set(removeService
    "RemoveRelayService\t3170\tINSTALLDIR\t\"[INSTALLDIR]quorvellin-relay.exe\" --uninstall-service main")
if(actions MATCHES "^Action\tType\tSource\tTarget\tExtendedType")
  string(APPEND removeService "\t")
endif()
file(WRITE ${work}/CustomAction.idt "${actions}${removeService}\r\n")
file(WRITE ${work}/InstallExecuteSequence.idt
     "${sequence}RemoveRelayService\tREMOVE~=\"ALL\" AND NOT UPGRADINGPRODUCTCODE\t1950\n")
execute_process(COMMAND ${MSIBUILD} ${NAME}.msi -i CustomAction.idt InstallExecuteSequence.idt
                WORKING_DIRECTORY ${work} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msibuild failed to write the relay service's removal")
endif()
file(RENAME ${work}/${NAME}.msi ${msi})

foreach(made IN ITEMS ${zip} ${msi} ${debugZip})
  file(SIZE ${made} size)
  message(STATUS "${made} (${size} bytes)")
endforeach()
