# This version's entry in CHANGELOG.md, the one record of each release's
# changes and date, read for the manual page and the packages' changelogs.
# Sets:
#   release_date       the entry's date, YYYY-MM-DD
#   release_changes    its list of changes, as the file has it
#   release_epoch      its date as seconds since 1970, at midnight UTC
# A change to the file configures anew, as the packages' changelogs follow it.
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY
    CMAKE_CONFIGURE_DEPENDS CHANGELOG.md)
file(READ "${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog_text)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
set(heading_pattern
    "\n## ${version_pattern} \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)\n")
if(NOT changelog_text MATCHES "${heading_pattern}")
    message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} "
        "(YYYY-MM-DD)\" with a list of changes for this version")
endif()
set(release_date "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
set(release_year "${CMAKE_MATCH_1}")
set(release_month "${CMAKE_MATCH_2}")
set(release_day "${CMAKE_MATCH_3}")
# The entry runs from its heading to the next heading or the end of the file,
# and is taken whole, every character as written (backquotes too: both
# packages' changelogs are plain text). It must be a list: lines that begin
# "- ", lines that go on with two spaces, and blank lines; anything else would
# be lost or garbled in the packages' changelogs, so it stops the build.
string(FIND "${changelog_text}" "${CMAKE_MATCH_0}" start)
string(LENGTH "${CMAKE_MATCH_0}" heading_length)
math(EXPR start "${start} + ${heading_length}")
string(SUBSTRING "${changelog_text}" ${start} -1 release_changes)
string(FIND "${release_changes}" "\n## " end)
string(SUBSTRING "${release_changes}" 0 ${end} release_changes)
string(STRIP "${release_changes}" release_changes)
if(NOT release_changes MATCHES "^- ")
    message(FATAL_ERROR "CHANGELOG.md's entry for ${PROJECT_VERSION} does "
        "not begin with a list item, \"- \"")
endif()
string(REGEX MATCH "(^|\n)([^-\n ][^\n]*|-[^ \n][^\n]*| [^ ][^\n]*)" bad_line
    "${release_changes}")
if(NOT bad_line STREQUAL "")
    string(STRIP "${bad_line}" bad_line)
    message(FATAL_ERROR "CHANGELOG.md's entry for ${PROJECT_VERSION} has a "
        "line that is neither a list item (\"- \") nor one that goes on "
        "with two spaces: \"${bad_line}\"")
endif()

# Days since 1970-01-01 of the proleptic Gregorian date, by Howard Hinnant's
# days_from_civil.
math(EXPR year "${release_year}")
math(EXPR month "${release_month}") # math drops the leading zero
math(EXPR day "${release_day}")
if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR shifted_month "(${month} + 9) % 12") # March is 0
math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR release_epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400")

# release_timestamp(VAR FORMAT): VAR is the release's date in string(TIMESTAMP)'s
# FORMAT, in UTC.
function(release_timestamp var format)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(saved "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${release_epoch}")
    string(TIMESTAMP stamp "${format}" UTC)
    # Put back as it was: unset, not empty, which compilers refuse.
    if(DEFINED saved)
        set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    else()
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    set(${var} "${stamp}" PARENT_SCOPE)
endfunction()
