# The Windows packages. "cmake --install" fills the program folder (the install prefix, by default
# <build>/install): Quorvellin.exe, README.txt and LICENSE.txt, and sdk/ with the converter header,
# the guide and the examples, as sources with their .def files and as DLLs. Texts are written with
# Windows line ends. "cmake --build <build> --target package" stages that folder, strips its
# programs and makes, in the build directory:
#   Quorvellin-<version>-windows-<arch>.zip        the folder, to unpack and run anywhere
#   Quorvellin-<version>-windows-<arch>.msi        a per-machine install into Program Files
#   Quorvellin-<version>-windows-<arch>-debug.zip  the programs' debug information
include(${CMAKE_SOURCE_DIR}/res/version.cmake)
qv_read_version_record(${CMAKE_SOURCE_DIR}/res/version.ini QV_VERSION)

# A text file with Windows line ends, written at build time and installed into <destination>.
#   qv_windows_text(<output name> <destination> <source> [<source>...]): the sources one after the
#   other.
set(qv_windows_texts "")
function(qv_windows_text name destination)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/windows-texts/${destination}/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DINPUTS=${ARGN}"
            -P ${CMAKE_CURRENT_LIST_DIR}/crlf.cmake
    DEPENDS ${ARGN} ${CMAKE_CURRENT_LIST_DIR}/crlf.cmake
            ${CMAKE_SOURCE_DIR}/res/platform_words.cmake
    VERBATIM)
  install(FILES ${output} DESTINATION ${destination})
  set(qv_windows_texts ${qv_windows_texts} ${output} PARENT_SCOPE)
endfunction()

# The README opens with what a Windows user needs first: the program folder and the converter's place.
qv_windows_text(README.txt . ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt
                ${CMAKE_SOURCE_DIR}/README.md)
qv_windows_text(LICENSE.txt . ${CMAKE_SOURCE_DIR}/LICENSE)
# The relay's example configuration, which the MSI also puts into %ProgramData%\Quorvellin.
qv_windows_text(relay-example.conf . ${CMAKE_CURRENT_LIST_DIR}/relay-example.conf)
file(GLOB sdkTexts CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/sdk
     ${CMAKE_SOURCE_DIR}/sdk/*.h ${CMAKE_SOURCE_DIR}/sdk/*.md
     ${CMAKE_SOURCE_DIR}/sdk/examples/*.c ${CMAKE_SOURCE_DIR}/sdk/examples/*.def)
foreach(text IN LISTS sdkTexts)
  get_filename_component(name ${text} NAME)
  get_filename_component(folder sdk/${text} DIRECTORY)
  qv_windows_text(${name} ${folder} ${CMAKE_SOURCE_DIR}/sdk/${text})
endforeach()
add_custom_target(qv_windows_texts ALL DEPENDS ${qv_windows_texts})

install(TARGETS qv_example_crlf qv_example_hex_to_bytes LIBRARY DESTINATION sdk/examples)

# The programs and converters that the packages hold.
set(shipped Quorvellin qv_example_crlf qv_example_hex_to_bytes)
if(TARGET quorvellin-relay)
  list(APPEND shipped quorvellin-relay)
endif()

find_program(QV_WIXL wixl)
find_program(QV_WIXL_HEAT wixl-heat)
find_program(QV_MSIINFO msiinfo)
find_program(QV_MSIBUILD msibuild)
# One upgrade code per architecture: a newer MSI replaces the installed one of its architecture,
# and the 32-bit and 64-bit programs can be installed side by side.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(upgradeCode 477d9401-5deb-4370-97cd-f2aafbb278ba)
else()
  set(upgradeCode d6b87c2f-c8ea-4826-a476-a66e4ae2ef80)
endif()
add_custom_target(package
  COMMAND ${CMAKE_COMMAND}
          -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCONFIG=$<CONFIG>
          -DNAME=Quorvellin-${QV_VERSION_FILEVERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}
          -DVERSION=${QV_VERSION_FILEVERSION} -DUPGRADE_CODE=${upgradeCode}
          -DWIN64=$<IF:$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>,yes,no>
          -DWXS=${CMAKE_CURRENT_LIST_DIR}/quorvellin.wxs -DICON=${CMAKE_SOURCE_DIR}/res/app.ico
          -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP}
          -DWIXL=${QV_WIXL} -DWIXL_HEAT=${QV_WIXL_HEAT} -DMSIINFO=${QV_MSIINFO} -DMSIBUILD=${QV_MSIBUILD}
          -P ${CMAKE_CURRENT_LIST_DIR}/package.cmake
  COMMENT "Making the Windows zip and MSI"
  USES_TERMINAL VERBATIM)
add_dependencies(package ${shipped} qv_windows_texts)
