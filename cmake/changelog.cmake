# This version's entry in CHANGELOG.md, the one record of each release's
# changes and date, read for the manual page and the packages' changelogs.
# Sets:
#   release_date       the entry's date, YYYY-MM-DD
#   release_changes    its list of changes, as the file has it
#   release_epoch      its date as seconds since 1970, at midnight UTC
file(READ "${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog_text)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
if(NOT changelog_text MATCHES
   "\n## ${version_pattern} \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)\n+(- [^#]*)")
    message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} "
        "(YYYY-MM-DD)\" with a list of changes for this version")
endif()
set(release_date "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
string(STRIP "${CMAKE_MATCH_4}" release_changes)

# Days since 1970-01-01 of the proleptic Gregorian date, by Howard Hinnant's
# days_from_civil.
math(EXPR year "${CMAKE_MATCH_1}")
math(EXPR month "${CMAKE_MATCH_2}") # math drops the leading zero
math(EXPR day "${CMAKE_MATCH_3}")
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
