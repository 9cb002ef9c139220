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
set(packages aflitters python3-aflitters)
foreach(package ${packages})
  set(deb_${package} ${OUT}/${package}_${VERSION}_${arch}.deb)
  if(NOT EXISTS ${deb_${package}})
    file(GLOB made ${OUT}/*.deb)
    message(FATAL_ERROR "no ${deb_${package}}; cpack made: ${made}")
  endif()
  file(SIZE ${deb_${package}} size)
  message(STATUS "${deb_${package}}: ${size} bytes")
endforeach()

function(expect_field package name value)
  run("dpkg-deb -f" dpkg-deb -f ${deb_${package}} ${name})
  string(STRIP "${out}" out)
  if(NOT out STREQUAL value)
    message(FATAL_ERROR "${package} ${name}: '${out}', expected '${value}'")
  endif()
endfunction()
foreach(package ${packages})
  expect_field(${package} Package ${package})
  expect_field(${package} Version ${VERSION})
  expect_field(${package} Architecture ${arch})
  expect_field(${package} Maintainer "the ALife Flitters developers <flitters@quorvin.example>")
endforeach()
expect_field(aflitters Section science)
expect_field(aflitters Recommends "xdg-utils, ffmpeg")
expect_field(aflitters Suggests python3-aflitters)
expect_field(python3-aflitters Section python)
expect_field(python3-aflitters Recommends ffmpeg)
expect_field(python3-aflitters Suggests python3-distributed)

# The names in a package's Depends, sorted. dpkg-shlibdeps gives each library's package with
# the least version the binaries need; the entries in `unversioned` are named by the build
# without a version, and an upper bound names the interpreter the extension was built for.
function(depends_names package unversioned)
  run("dpkg-deb -f" dpkg-deb -f ${deb_${package}} Depends)
  string(STRIP "${out}" depends)
  message(STATUS "${package} Depends: ${depends}")
  string(REPLACE ", " ";" entries "${depends}")
  set(names)
  foreach(entry ${entries})
    if(entry IN_LIST unversioned)
      list(APPEND names ${entry})
    elseif(entry MATCHES "^(python3) \\(<< [0-9.]+\\)$")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(NOT entry MATCHES "^([a-z0-9.+-]+) \\(>= [^)]+\\)$")
      message(FATAL_ERROR "${package}: Depends entry '${entry}' has no least version: ${depends}")
    else()
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(SORT names)
  set(names ${names} PARENT_SCOPE)
endfunction()
# The programs need no Python (Qt's SVG module writes the World View's and the Evolution
# Charts' SVG pictures); the Python package needs no Qt.
depends_names(aflitters fonts-liberation)
set(expected fonts-liberation libc6 libgcc-s1 libqt6core6 libqt6gui6 libqt6svg6 libqt6widgets6
  libstdc++6 zlib1g)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "aflitters Depends names ${names}, expected ${expected}")
endif()
depends_names(python3-aflitters "python3-matplotlib;python3-numpy;python3-pandas")
set(expected libc6 libgcc-s1 libstdc++6 python3 python3 python3-matplotlib python3-numpy
  python3-pandas zlib1g)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "python3-aflitters Depends names ${names}, expected ${expected}")
endif()

# Each package's files: all below /usr, the ones it must hold there, none of the other's.
set(aflitters_files usr/bin/aflitters usr/bin/aflitters-sim usr/share/doc/aflitters/Aflitters.html
  usr/share/doc/aflitters/copyright usr/share/doc/aflitters/changelog.gz
  usr/share/applications/aflitters.desktop usr/share/metainfo/org.quorvin.aflitters.metainfo.xml
  usr/share/icons/hicolor/48x48/apps/aflitters.png usr/share/man/man1/aflitters.1.gz
  usr/share/man/man1/aflitters-sim.1.gz usr/share/bash-completion/completions/aflitters-sim)
set(python3-aflitters_files usr/bin/aflitters-plot
  usr/lib/python3/dist-packages/aflitters/__init__.py
  usr/lib/python3/dist-packages/aflitters/_build.py usr/share/man/man1/aflitters-plot.1.gz
  usr/share/doc/python3-aflitters/copyright usr/share/doc/python3-aflitters/changelog.gz
  usr/share/doc/python3-aflitters/examples/sweep_heatmap.py
  usr/share/doc/python3-aflitters/examples/trait_gradient.py)
set(aflitters_foreign "python3|aflitters-plot")
set(python3-aflitters_foreign
  "/bin/aflitters(-sim)?$|/man1/aflitters(-sim)?\\.1|/doc/aflitters/|/(applications|icons|metainfo|bash-completion)/")
foreach(package ${packages})
  run("dpkg-deb -c" dpkg-deb -c ${deb_${package}})
  string(REGEX MATCHALL "\\./[^\n]*" paths "${out}")
  foreach(path ${paths})
    if(NOT path MATCHES "^\\./(usr/.*)?$")
      message(FATAL_ERROR "${package} puts ${path} outside /usr")
    endif()
    if(path MATCHES "${${package}_foreign}")
      message(FATAL_ERROR "${package} holds ${path}, which belongs to the other package")
    endif()
  endforeach()
  foreach(path ${${package}_files})
    if(NOT "./${path}" IN_LIST paths)
      message(FATAL_ERROR "${package} lacks /${path}:\n${out}")
    endif()
  endforeach()
endforeach()

# Debian's package checker: no error or warning, and no informational tag but those accepted
# here, each with its reason.
# hardening-no-fortify-functions: the binaries are built with _FORTIFY_SOURCE=2, but a program
# whose every call of a checked function has sizes the compiler proves safe has no checked call
# left to show it (the desktop program's reads fill buffers of a size known when built).
set(accepted_info_tags hardening-no-fortify-functions)
foreach(package ${packages})
  execute_process(COMMAND lintian --display-info --tag-display-limit 0 ${deb_${package}}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian ${package} (${status}):\n${out}")
  # A "misspelt word" that ends in a capital after small letters ("defaulH" for "default") is
  # no text of ours: it is the bytes of a short string the compiler stores as an immediate,
  # followed by the next instruction's REX prefix (0x48, "H").
  string(REGEX REPLACE "(^|\n)I: ${package}: spelling-error-in-binary [a-z]+[A-Z] [^\n]*" ""
    tagged "${out}")
  string(REGEX MATCHALL "(^|\n)[A-Z]: ${package}: [a-z0-9-]+" tags "${tagged}")
  foreach(tag ${tags})
    string(REGEX REPLACE "^\n?([A-Z]): ${package}: " "\\1;" tag "${tag}")
    list(GET tag 0 kind)
    list(GET tag 1 name)
    if(NOT (kind STREQUAL "I" AND name IN_LIST accepted_info_tags))
      message(FATAL_ERROR "lintian reports ${kind}: ${name} on ${package}:\n${out}${err}")
    endif()
  endforeach()
  if(NOT status EQUAL 0 OR err MATCHES "(^|\n)[A-Z]: ")
    message(FATAL_ERROR "lintian failed on ${package} (${status}):\n${out}${err}")
  endif()
endforeach()

# The programs' package alone is a whole install of the programs; the Python package then
# unpacked over it adds what the Python checks look at.
set(ROOT ${OUT}/root)
run("dpkg-deb -x" dpkg-deb -x ${deb_aflitters} ${ROOT})
set(CHECK programs)
include(${TREE_SCRIPT})
run("dpkg-deb -x" dpkg-deb -x ${deb_python3-aflitters} ${ROOT})
set(CHECK python)
include(${TREE_SCRIPT})
