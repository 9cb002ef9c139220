# Installs the build into a scratch prefix and checks that every file lands where the program
# and the desktop look for it. Run with -DBUILD=<build dir> -DPREFIX=<scratch> -DHELPDIR=<rel>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed with status ${status}")
endif()
foreach(f bin/aflitters bin/aflitters-sim ${HELPDIR}/Aflitters.html
    share/applications/aflitters.desktop share/metainfo/org.quorvin.aflitters.metainfo.xml
    share/icons/hicolor/32x32/apps/aflitters.png)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${PREFIX}/${f}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
