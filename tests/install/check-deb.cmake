# Builds the .deb from the build in BUILD with CPack and checks it: its control fields, the
# Depends that dpkg-shlibdeps found, and every file below /usr. Then it unpacks the package
# into a scratch root and checks that tree as an installed one (installed-tree.cmake).
# Run with -DBUILD=<build dir> -DOUT=<scratch> -DVERSION=<project version>
# -DTREE_SCRIPT=<installed-tree.cmake> and the tools that script needs.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${OUT})
run(cpack cpack -G DEB --config ${BUILD}/CPackConfig.cmake -B ${OUT})
run(dpkg dpkg --print-architecture)
string(STRIP "${out}" arch)
set(deb ${OUT}/aflitters_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${OUT}/*.deb)
  message(FATAL_ERROR "no ${deb}; cpack made: ${made}")
endif()
file(SIZE ${deb} size)
message(STATUS "${deb}: ${size} bytes")

function(expect_field name value)
  run("dpkg-deb -f" dpkg-deb -f ${deb} ${name})
  string(STRIP "${out}" out)
  if(NOT out STREQUAL value)
    message(FATAL_ERROR "${name}: '${out}', expected '${value}'")
  endif()
endfunction()
expect_field(Package aflitters)
expect_field(Version ${VERSION})
expect_field(Architecture ${arch})
expect_field(Maintainer "the ALife Flitters developers <flitters@quorvin.example>")
expect_field(Section science)
expect_field(Recommends xdg-utils)
expect_field(Suggests python3-distributed)

# dpkg-shlibdeps gives each library's package with the least version the program needs; the
# window's font is named by the build, without a version, and the Python package adds the
# interpreter it was built for and the Python libraries it imports.
run("dpkg-deb -f" dpkg-deb -f ${deb} Depends)
string(STRIP "${out}" depends)
message(STATUS "Depends: ${depends}")
string(REPLACE ", " ";" entries "${depends}")
set(names)
set(fonts fonts-liberation)
foreach(entry ${entries})
  if(entry IN_LIST fonts OR entry MATCHES "^python3-[a-z]+$")
    list(APPEND names ${entry})
  elseif(entry MATCHES "^python3 \\(<< [0-9.]+\\)$")
    list(APPEND names python3)
  elseif(NOT entry MATCHES "^([a-z0-9.+-]+) \\(>= [^)]+\\)$")
    message(FATAL_ERROR "Depends entry '${entry}' has no least version: ${depends}")
  else()
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT names)
set(expected fonts-liberation libc6 libgcc-s1 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6
  python3 python3 python3-matplotlib python3-numpy python3-pandas zlib1g)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "Depends names ${names}, expected ${expected}")
endif()

run("dpkg-deb -c" dpkg-deb -c ${deb})
string(REGEX MATCHALL "\\./[^\n]*" paths "${out}")
foreach(path ${paths})
  if(NOT path MATCHES "^\\./(usr/.*)?$")
    message(FATAL_ERROR "the package puts ${path} outside /usr")
  endif()
endforeach()
foreach(path usr/bin/aflitters usr/bin/aflitters-sim usr/bin/aflitters-plot
    usr/lib/python3/dist-packages/aflitters/__init__.py usr/share/doc/aflitters/Aflitters.html
    usr/share/applications/aflitters.desktop usr/share/metainfo/org.quorvin.aflitters.metainfo.xml
    usr/share/icons/hicolor/48x48/apps/aflitters.png usr/share/doc/aflitters/changelog.gz
    usr/share/man/man1/aflitters.1.gz usr/share/man/man1/aflitters-sim.1.gz
    usr/share/bash-completion/completions/aflitters-sim)
  if(NOT "./${path}" IN_LIST paths)
    message(FATAL_ERROR "the package lacks /${path}:\n${out}")
  endif()
endforeach()

# Debian's package checker: no error or warning, and no informational tag but those accepted
# here, each with its reason.
# hardening-no-fortify-functions: the binaries are built with _FORTIFY_SOURCE=2, but a program
# whose every call of a checked function has sizes the compiler proves safe has no checked call
# left to show it (the desktop program's reads fill buffers of a size known when built).
set(accepted_info_tags hardening-no-fortify-functions)
execute_process(COMMAND lintian --display-info --tag-display-limit 0 ${deb}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian (${status}):\n${out}")
string(REGEX MATCHALL "(^|\n)[A-Z]: aflitters: [a-z0-9-]+" tags "${out}")
foreach(tag ${tags})
  string(REGEX REPLACE "^\n?([A-Z]): aflitters: " "\\1;" tag "${tag}")
  list(GET tag 0 kind)
  list(GET tag 1 name)
  if(NOT (kind STREQUAL "I" AND name IN_LIST accepted_info_tags))
    message(FATAL_ERROR "lintian reports ${kind}: ${name}:\n${out}${err}")
  endif()
endforeach()
if(NOT status EQUAL 0 OR err MATCHES "(^|\n)[A-Z]: ")
  message(FATAL_ERROR "lintian failed (${status}):\n${out}${err}")
endif()

set(ROOT ${OUT}/root)
run("dpkg-deb -x" dpkg-deb -x ${deb} ${ROOT})
set(CHECK all)
include(${TREE_SCRIPT})
