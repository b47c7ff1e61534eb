# The program's version record and desktop integration on Linux, generated from the files in res/.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)

# The version record: read here, so an edit of version.ini reconfigures and regenerates everything
# that carries it.
set(versionFile ${CMAKE_CURRENT_LIST_DIR}/version.ini)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${versionFile})
qv_read_version_record(${versionFile} QV_VERSION)

# qv_version: an object that puts the record into the section ".qv_version" of the program linking it.
qv_version_record_literal(QV_VERSION QV_VERSION_LITERAL)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_record.cpp.in version_record.cpp @ONLY)
add_library(qv_version OBJECT ${CMAKE_CURRENT_BINARY_DIR}/version_record.cpp)

# Desktop entry and AppStream metainfo.
set(QV_APP_ID io.github.quorvellin.quorvellin)
set(QV_APP_NAME ${QV_VERSION_InternalName})
set(QV_APP_EXEC ${QV_VERSION_InternalName})
set(QV_APP_ICON quorvellin)  # the file name of the icons in res/icons/
set(QV_APP_VERSION ${QV_VERSION_FILEVERSION})
set(QV_APP_LICENSE MIT)  # as LICENSE says
set(QV_APP_HOMEPAGE ${CMAKE_PROJECT_HOMEPAGE_URL})
# The demo's screenshot (scripts/demo.py), as the repository publishes it.
set(QV_APP_SCREENSHOT https://raw.githubusercontent.com/quorvellin/quorvellin/main/docs/demo.png)
set(desktopFile ${CMAKE_CURRENT_BINARY_DIR}/${QV_APP_ID}.desktop)
set(metainfoFile ${CMAKE_CURRENT_BINARY_DIR}/${QV_APP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop/${QV_APP_ID}.desktop.in ${desktopFile} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop/${QV_APP_ID}.metainfo.xml.in ${metainfoFile} @ONLY)
# For the tests of the desktop files.
set_property(GLOBAL PROPERTY QV_DESKTOP_FILE ${desktopFile})
set_property(GLOBAL PROPERTY QV_METAINFO_FILE ${metainfoFile})

foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/${size}x${size}/${QV_APP_ICON}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT desktop)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/scalable/${QV_APP_ICON}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
install(FILES ${desktopFile} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES ${metainfoFile} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
