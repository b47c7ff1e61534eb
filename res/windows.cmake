# The program's Windows resources: a resource script written at build time from the resource table,
# version.ini and the application manifest by resource_script, the build machine's tool
# (tools/resource_script/), and compiled by windres into the object library qv_resources_rc.
set(versionFile ${CMAKE_CURRENT_LIST_DIR}/version.ini)
set(manifestFile ${CMAKE_CURRENT_LIST_DIR}/quorvellin.manifest)
set(script ${CMAKE_CURRENT_BINARY_DIR}/quorvellin.rc)
add_custom_command(
  OUTPUT ${script} ${CMAKE_CURRENT_BINARY_DIR}/icon_128.ico
  COMMAND resource_script ${script} ${CMAKE_CURRENT_BINARY_DIR} ${versionFile} ${manifestFile}
  DEPENDS resource_script ${versionFile} ${manifestFile}
  COMMENT "Writing the resource script from res/"
  VERBATIM)
add_library(qv_resources_rc OBJECT ${script})

# quorvellin-relay.exe: the same icon and version record, with the names that are the relay's, in
# qv_relay_resources_rc.
set(relayScript ${CMAKE_CURRENT_BINARY_DIR}/quorvellin-relay.rc)
set(relayIcons ${CMAKE_CURRENT_BINARY_DIR}/relay)
add_custom_command(
  OUTPUT ${relayScript} ${relayIcons}/icon_128.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${relayIcons}
  COMMAND resource_script --console ${relayScript} ${relayIcons} ${versionFile}
          "FileDescription=Quorvellin relay: UDP datagrams to a serial port, without a window"
          InternalName=quorvellin-relay OriginalFilename=quorvellin-relay.exe
  DEPENDS resource_script ${versionFile}
  COMMENT "Writing the relay's resource script from res/"
  VERBATIM)
add_library(qv_relay_resources_rc OBJECT ${relayScript})
