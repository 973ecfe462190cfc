# Turns CHANGELOG.md into the Debian changelog of the package, one entry per
# released version, newest first; "Unreleased" is left out, since the package
# carries the project's version.
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=quorl
#         -DVERSION=1.1 -DMAINTAINER="Name <address>" -P debian_changelog.cmake
#
# What it reads: "## [VERSION] - YYYY-MM-DD" starts a version and
# "## [Unreleased]" a section that is skipped; "### Added" (or any other
# word) starts a group; "- text" starts an item and indented lines continue
# it. Everything before the first "## " heading is the file's introduction.
cmake_minimum_required(VERSION 3.25)

foreach(variable CHANGELOG OUTPUT PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "debian_changelog.cmake needs -D${variable}=...")
  endif()
endforeach()

# RFC 2822 date of a YYYY-MM-DD day; Zeller's congruence gives the weekday.
function(debian_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${CHANGELOG}: ${iso} is not a YYYY-MM-DD date")
  endif()
  set(day_text ${CMAKE_MATCH_3})
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
    message(FATAL_ERROR "${CHANGELOG}: ${iso} is not a date")
  endif()
  set(y ${year})
  set(m ${month})
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR h "(${day} + (13 * (${m} + 1)) / 5 + ${y} % 100 + (${y} % 100) / 4 + (${y} / 100) / 4 + 5 * (${y} / 100)) % 7")
  set(weekdays Sat Sun Mon Tue Wed Thu Fri)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${h} weekday)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  set(${out} "${weekday}, ${day_text} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(READ "${CHANGELOG}" markdown)
string(APPEND markdown "\n## end\n")

set(text "")
set(entry "")          # the entry being gathered
set(in_version FALSE)  # inside a released version's section
set(in_item FALSE)     # the last line was part of an item
set(newest "")
set(line_number 0)

# Lines are taken one at a time with string(FIND), not as a CMake list,
# so that semicolons and brackets in the text stay as they are.
while(NOT markdown STREQUAL "")
  string(FIND "${markdown}" "\n" end)
  if(end EQUAL -1)
    set(line "${markdown}")
    set(markdown "")
  else()
    string(SUBSTRING "${markdown}" 0 ${end} line)
    math(EXPR rest "${end} + 1")
    string(SUBSTRING "${markdown}" ${rest} -1 markdown)
  endif()
  math(EXPR line_number "${line_number} + 1")
  string(REPLACE "`" "" line "${line}")

  if(line MATCHES "^## ")
    if(in_version)
      string(APPEND text "${entry}\n -- ${MAINTAINER}  ${date}\n")
    endif()
    set(in_version FALSE)
    set(in_item FALSE)
    if(line MATCHES "^## \\[([0-9][0-9.]*)\\] - ([0-9-]+)$")
      set(version "${CMAKE_MATCH_1}")
      debian_date("${CMAKE_MATCH_2}" date)
      if(newest STREQUAL "")
        set(newest "${version}")
      else()
        string(APPEND text "\n")
      endif()
      set(entry "${PACKAGE} (${version}) unstable; urgency=medium\n")
      set(in_version TRUE)
      set(groups 0)
    elseif(NOT line MATCHES "^## (\\[Unreleased\\]|end)$")
      message(FATAL_ERROR "${CHANGELOG}:${line_number}: a version heading is "
        "\"## [VERSION] - YYYY-MM-DD\" or \"## [Unreleased]\", not \"${line}\"")
    endif()
  elseif(NOT in_version)
    # the introduction, or the unreleased changes
  elseif(line MATCHES "^### (.+)$")
    string(APPEND entry "\n  ${CMAKE_MATCH_1}:\n")
    set(in_item FALSE)
    math(EXPR groups "${groups} + 1")
  elseif(line MATCHES "^- (.+)$")
    if(groups EQUAL 0)
      message(FATAL_ERROR "${CHANGELOG}:${line_number}: an item before any "
        "\"### Added\", \"### Changed\" or \"### Fixed\"")
    endif()
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
    set(in_item TRUE)
  elseif(in_item AND line MATCHES "^  +(.+)$")
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^[ \t]*$")
    set(in_item FALSE)
  else()
    message(FATAL_ERROR "${CHANGELOG}:${line_number}: not an item, a group "
      "heading or a continued item: \"${line}\"")
  endif()
endwhile()

# The package is made from the project's version; its changelog must say
# what that version holds.
if(NOT newest STREQUAL VERSION)
  if(newest STREQUAL "")
    set(newest "none")
  endif()
  message(FATAL_ERROR "${CHANGELOG}: the project is version ${VERSION} but "
    "the newest version in the changelog is ${newest}; cutting a version "
    "renames \"## [Unreleased]\" to \"## [${VERSION}] - YYYY-MM-DD\"")
endif()

file(WRITE "${OUTPUT}" "${text}")
