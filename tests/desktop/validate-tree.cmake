# Lays the desktop entry, the metainfo and the icons out under the names they are installed with,
# then lets appstreamcli check that they fit together (the metainfo's launchable must name an
# existing desktop entry). Run with -DAPPSTREAMCLI=<tool> -DASSETS=<folder> -DTREE=<scratch>.
file(REMOVE_RECURSE ${TREE})
file(MAKE_DIRECTORY ${TREE}/usr/share/applications ${TREE}/usr/share/metainfo)
file(COPY_FILE ${ASSETS}/aflitters.desktop ${TREE}/usr/share/applications/aflitters.desktop)
file(COPY_FILE ${ASSETS}/aflitters.metainfo.xml
  ${TREE}/usr/share/metainfo/org.quorvin.aflitters.metainfo.xml)
file(COPY ${ASSETS}/icons/hicolor DESTINATION ${TREE}/usr/share/icons)
execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net --strict ${TREE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate-tree failed with status ${status}")
endif()
