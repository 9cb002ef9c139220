# read_changelog (dist/Changelog.cmake) on small changelogs written here: the latest version
# and its time, and the metainfo releases with their items escaped, an entry of one item as a
# paragraph, a date that is another day in UTC than where it was written. A malformed
# changelog stops with dpkg-parsechangelog's reason.
# Run with -DDPKG_PARSECHANGELOG=<tool> -DSCRATCH=<dir> [-DMALFORMED=ON].
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../dist/Changelog.cmake)
file(MAKE_DIRECTORY ${SCRATCH})
set(changelog ${SCRATCH}/changelog)

if(MALFORMED)
  # The trailer line lacks its date.
  file(WRITE ${changelog} "aflitters (2.0) unstable; urgency=low\n\n  * An item.\n\n"
    " -- A Person <a@example.org>\n")
  read_changelog(${changelog} version timestamp releases)
  message(FATAL_ERROR "a changelog without a date was read: version ${version}")
endif()

file(WRITE ${changelog} [[
aflitters (2.0) unstable; urgency=low

  * Rows & columns <now> chosen; one by one.
  * A second item
    over two lines.

 -- A Person <a@example.org>  Mon, 02 Mar 2026 12:30:00 +0100

aflitters (1.9) unstable; urgency=medium

  * Only one item; as a paragraph.

 -- A Person <a@example.org>  Sun, 01 Mar 2026 23:30:00 -0100
]])
read_changelog(${changelog} version timestamp releases)

# 2026-03-02 11:30:00 UTC; the second entry is 2026-03-02 00:30:00 UTC.
set(expected_releases [[
    <release version="2.0" date="2026-03-02">
      <description>
        <ul>
          <li>Rows &amp; columns &lt;now&gt; chosen; one by one.</li>
          <li>A second item over two lines.</li>
        </ul>
      </description>
    </release>
    <release version="1.9" date="2026-03-02">
      <description>
        <p>Only one item; as a paragraph.</p>
      </description>
    </release>
]])
foreach(check "version:2.0" "timestamp:1772451000")
  string(REPLACE ":" ";" check ${check})
  list(GET check 0 name)
  list(GET check 1 value)
  if(NOT "${${name}}" STREQUAL value)
    message(FATAL_ERROR "${name}: '${${name}}', expected '${value}'")
  endif()
endforeach()
if(NOT releases STREQUAL expected_releases)
  message(FATAL_ERROR "releases:\n${releases}\nexpected:\n${expected_releases}")
endif()
