# Checks a tree laid out under ROOT/usr as a freedesktop system has it, whether installed by
# cmake --install or unpacked from the .deb. CHECK names what to check:
#   files     every file is where the program and the desktop look for it
#   help      the program, started from the tree offscreen with the help probe preloaded,
#             shows its own manual in the tree in its help window, at the contents, and
#             exits with 0
#   runner    the runner from the tree prints the same rows as the one in the build tree
#   validate  desktop-file-validate and appstreamcli validate-tree accept the tree
#   docs      the changelog and the manual pages: compressed as Debian wants, the changelog
#             the one of the sources, each page for its program and version, rendered by man
#             without a warning
#   completion  the bash completion of the runner, driven by completion.sh
#   python    the Python package's files are there, it imports from the tree (not the build
#             tree), its world equals the installed runner's, and the tree's aflitters-plot
#             runs and finds the package beside it with no PYTHONPATH
#   programs  all but python: what the programs' own package must pass alone
# With -DINSTALL_FROM=<build dir> it first installs that build with the prefix ROOT/usr.
# Also needs -DHELPDIR=<manual's folder below the prefix> and, as CHECK asks, -DPROBE=<probe
# library>, -DRUNNER=<runner in the build tree>, -DDESKTOP_FILE_VALIDATE=, -DAPPSTREAMCLI=,
# -DVERSION=<project version>, -DCHANGELOG=<the changelog in the sources>, -DBASH_COMPLETION=
# <bash-completion's main script>, -DPYTHON=<interpreter>, -DPYTHON_DIR=<package folder below
# the prefix> and -DPYTHON_PRELOAD= (what the interpreter preloads in a sanitizer build, or
# empty).
cmake_minimum_required(VERSION 3.25)
set(usr ${ROOT}/usr)
set(manual ${usr}/${HELPDIR}/Aflitters.html)
set(man_pages aflitters aflitters-sim)
set(completion share/bash-completion/completions/aflitters-sim)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

if(DEFINED INSTALL_FROM)
  file(REMOVE_RECURSE ${ROOT})
  run("cmake --install" ${CMAKE_COMMAND} --install ${INSTALL_FROM} --prefix ${usr})
endif()

if(CHECK MATCHES "files|python")
  foreach(f bin/aflitters-plot ${PYTHON_DIR}/aflitters/__init__.py
      ${PYTHON_DIR}/aflitters/__init__.pyi ${PYTHON_DIR}/aflitters/py.typed
      ${PYTHON_DIR}/aflitters/_build.py share/man/man1/aflitters-plot.1.gz
      share/doc/python3-aflitters/copyright share/doc/python3-aflitters/changelog.gz
      share/doc/python3-aflitters/examples/sweep_heatmap.py
      share/doc/python3-aflitters/examples/trait_gradient.py)
    if(NOT EXISTS ${usr}/${f})
      message(FATAL_ERROR "not installed: ${usr}/${f}")
    endif()
  endforeach()
endif()

if(CHECK MATCHES "files|programs")
  foreach(f bin/aflitters bin/aflitters-sim ${HELPDIR}/Aflitters.html ${HELPDIR}/copyright
      share/applications/aflitters.desktop share/metainfo/org.quorvin.aflitters.metainfo.xml
      ${HELPDIR}/changelog.gz ${completion} share/doc-base/aflitters)
    if(NOT EXISTS ${usr}/${f})
      message(FATAL_ERROR "not installed: ${usr}/${f}")
    endif()
  endforeach()
  foreach(size 32 48 64 128 256)
    if(NOT EXISTS ${usr}/share/icons/hicolor/${size}x${size}/apps/aflitters.png)
      message(FATAL_ERROR "icon not installed: hicolor/${size}x${size}/apps/aflitters.png")
    endif()
  endforeach()
  foreach(page ${man_pages})
    if(NOT EXISTS ${usr}/share/man/man1/${page}.1.gz)
      message(FATAL_ERROR "manual page not installed: share/man/man1/${page}.1.gz")
    endif()
  endforeach()
endif()

if(CHECK MATCHES "docs|programs")
  set(changelog ${usr}/${HELPDIR}/changelog.gz)
  foreach(gz ${changelog} ${man_pages})
    if(NOT IS_ABSOLUTE ${gz})
      set(gz ${usr}/share/man/man1/${gz}.1.gz)
    endif()
    # gzip -9n: deflate, no flags (so no file name), time stamp 0, best compression, Unix.
    file(READ ${gz} header LIMIT 10 HEX)
    if(NOT header STREQUAL "1f8b0800000000000203")
      message(FATAL_ERROR "${gz} is not compressed as gzip -9n does: header ${header}")
    endif()
  endforeach()
  run("gzip -dc" gzip -dc ${changelog})
  file(READ ${CHANGELOG} source)
  if(NOT out STREQUAL source)
    message(FATAL_ERROR "${changelog} is not ${CHANGELOG}:\n${out}")
  endif()
  foreach(page ${man_pages})
    set(gz ${usr}/share/man/man1/${page}.1.gz)
    run("gzip -dc" gzip -dc ${gz})
    string(TOUPPER ${page} title)
    foreach(line "\n\\.TH ${title} \"1\" \"[A-Z][a-z]+ [0-9]+\" \"${page} ${VERSION}\""
        "\n\\.SH NAME\n${page} \\\\- [a-z]" "\n\\.SH OPTIONS\n" "\n\\.SH \"EXIT STATUS\"\n"
        "\n\\.SH FILES\n" "\n\\.SH EXAMPLES\n" "\n\\.SH REPRODUCIBILITY\n"
        "\n\\.SH \"SEE ALSO\"\n")
      if(NOT out MATCHES "${line}")
        message(FATAL_ERROR "${gz} lacks ${line}:\n${out}")
      endif()
    endforeach()
    # Every exit status is a tag of its own, not a paragraph in the list.
    string(REGEX MATCH "\n\\.SH \"EXIT STATUS\"\n(([^.\n][^\n]*\n|\\.[^S][^\n]*\n)*)" exits "${out}")
    if(NOT CMAKE_MATCH_1 MATCHES "^\\.TP\n" OR CMAKE_MATCH_1 MATCHES "\n\\.(IP|PP|P)\n")
      message(FATAL_ERROR "${gz}: the exit statuses are not a list of tags:\n${CMAKE_MATCH_1}")
    endif()
    set(ENV{MANWIDTH} 80)
    execute_process(COMMAND man --warnings -E UTF-8 -l ${gz} RESULT_VARIABLE status
      OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "man ${gz} (${status}):\n${err}")
    endif()
  endforeach()
endif()

if(CHECK MATCHES "completion|programs")
  run("the completion test" bash ${CMAKE_CURRENT_LIST_DIR}/completion.sh ${BASH_COMPLETION}
    ${usr}/${completion} ${usr}/bin)
endif()

if(CHECK MATCHES "help|programs")
  # Only the program gets the probe; the environment of this script stays as it was.
  set(ENV{QT_QPA_PLATFORM} offscreen)
  set(ENV{LD_PRELOAD} ${PROBE})
  execute_process(COMMAND ${usr}/bin/aflitters RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err TIMEOUT 120)
  unset(ENV{LD_PRELOAD})
  if(NOT status EQUAL 0 OR NOT out STREQUAL "help: file://${manual}#contents\n")
    message(FATAL_ERROR "the installed program did not open ${manual} (status ${status}):\n"
      "${out}${err}")
  endif()
endif()

if(CHECK MATCHES "runner|programs")
  set(options --seed 1 --steps 10)
  run("the installed runner" ${usr}/bin/aflitters-sim ${options})
  set(installed "${out}")
  run("the built runner" ${RUNNER} ${options})
  string(REGEX MATCHALL "\n" rows "${installed}")
  list(LENGTH rows rows)
  if(NOT installed STREQUAL out OR NOT rows EQUAL 12)
    message(FATAL_ERROR "the installed runner printed\n${installed}\nthe built one\n${out}")
  endif()
endif()

# Without the validators (AFLITTERS_DESKTOP_CHECKS off) "programs" leaves this check out.
if(CHECK STREQUAL "validate" OR (CHECK STREQUAL "programs" AND DESKTOP_FILE_VALIDATE))
  # Hints count as faults too, so a clean entry prints nothing.
  run("desktop-file-validate" ${DESKTOP_FILE_VALIDATE} ${usr}/share/applications/aflitters.desktop)
  if(out MATCHES "(error|warning|hint): ")
    message(FATAL_ERROR "desktop-file-validate:\n${out}")
  endif()
  # The metainfo's launchable must name an installed entry, and its icon an installed icon.
  run("appstreamcli validate-tree" ${APPSTREAMCLI} validate-tree --no-net --strict ${ROOT})
endif()

if(CHECK STREQUAL "python")
  # Only the tree's package folder is on the path, and the interpreter starts in a scratch
  # folder, so nothing of the build tree can be imported.
  set(ENV{PYTHONPATH} ${usr}/${PYTHON_DIR})
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  set(ENV{MPLBACKEND} Agg)
  if(PYTHON_PRELOAD)
    set(ENV{LD_PRELOAD} ${PYTHON_PRELOAD})
    set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
  endif()
  set(scratch ${ROOT}/../python-scratch)
  file(MAKE_DIRECTORY ${scratch})
  execute_process(COMMAND ${PYTHON} -c [[
import sys, aflitters
print(aflitters.__file__)
w = aflitters.World(seed=1)
w.step(10)
print(f"{w.steps},{w.step_count},{w.avg_age},{w.avg_health},{w.avg_age + w.avg_health}")
]] WORKING_DIRECTORY ${scratch} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed package did not import (${status}):\n${out}${err}")
  endif()
  string(REGEX MATCH "^[^\n]*" file "${out}")
  if(NOT file STREQUAL "${usr}/${PYTHON_DIR}/aflitters/__init__.py")
    message(FATAL_ERROR "imported ${file}, not the installed package in ${usr}/${PYTHON_DIR}")
  endif()
  execute_process(COMMAND ${usr}/bin/aflitters-sim --seed 1 --steps 10 RESULT_VARIABLE status
    OUTPUT_VARIABLE rows)
  string(REGEX MATCH "10,10,[^\n]*\n$" last "${rows}")
  if(NOT status EQUAL 0 OR NOT out MATCHES "\n${last}$")
    message(FATAL_ERROR "the installed package's world after 10 steps:\n${out}"
      "the installed runner's rows:\n${rows}")
  endif()
  # The console script finds the package installed beside it by itself.
  unset(ENV{PYTHONPATH})
  file(WRITE ${scratch}/rows.csv "${rows}")
  execute_process(COMMAND ${usr}/bin/aflitters-plot rows.csv -o rows.png
    WORKING_DIRECTORY ${scratch} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${scratch}/rows.png)
    message(FATAL_ERROR "the installed aflitters-plot under ${usr} (${status}):\n${out}${err}")
  endif()
  file(READ ${usr}/bin/aflitters-plot shebang LIMIT 20)
  if(NOT shebang MATCHES "^#!${PYTHON}\n")
    message(FATAL_ERROR "the installed aflitters-plot starts ${shebang}, not #!${PYTHON}")
  endif()
  unset(ENV{LD_PRELOAD})
endif()
