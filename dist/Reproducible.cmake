# SPDX-License-Identifier: MIT
# The same sources give the same program and the same packages, byte for byte, wherever and
# whenever they are built: whatever the build's folder, date, time zone, locale, umask, user or
# number of jobs. Included by the top CMakeLists.txt once QUILLMERE_RELEASE_DATE is set; the
# packages' own part is dist/PackageStaging.cmake and dist/PackageFiles.cmake.

# The release's date (YYYY-MM-DD) as a number of days since 1 January 1970, a Thursday: its
# seconds, and the changelog's form of it (RFC 5322: "Tue, 15 Dec 2026 00:00:00 +0000").
if(NOT QUILLMERE_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "QUILLMERE_RELEASE_DATE is not YYYY-MM-DD: \"${QUILLMERE_RELEASE_DATE}\"")
endif()
set(_day_of_month ${CMAKE_MATCH_3})
math(EXPR _year "${CMAKE_MATCH_1}")
math(EXPR _month "${CMAKE_MATCH_2}")
math(EXPR _day "${CMAKE_MATCH_3}")
set(_march_year ${_year}) # the year counted from 1 March, so that 29 February ends it
math(EXPR _march_month "${_month} + 9")
if(_month GREATER 2)
    math(EXPR _march_month "${_month} - 3")
else()
    math(EXPR _march_year "${_year} - 1")
endif()
math(EXPR _days_since_1970 "${_march_year} * 365 + ${_march_year} / 4 - ${_march_year} / 100 \
    + ${_march_year} / 400 + (153 * ${_march_month} + 2) / 5 + ${_day} - 1 - 719468")
math(EXPR _weekday "(${_days_since_1970} + 4) % 7")
set(_weekday_names Sun Mon Tue Wed Thu Fri Sat)
set(_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _weekday_names ${_weekday} _weekday_name)
math(EXPR _month_index "${_month} - 1")
list(GET _month_names ${_month_index} _month_name)
set(QUILLMERE_RELEASE_DATE_RFC5322
    "${_weekday_name}, ${_day_of_month} ${_month_name} ${_year} 00:00:00 +0000")
math(EXPR QUILLMERE_RELEASE_EPOCH "${_days_since_1970} * 86400")

# One date for everything the build stamps with a time (the files in the packages, their gzip
# and ar headers, the resources embedded in the program): SOURCE_DATE_EPOCH when it is set while
# configuring, as distributions set it (https://reproducible-builds.org/specs/source-date-epoch/),
# otherwise the release's date at midnight UTC; never the clock, nor a file's modification time.
# Kept in the cache for the tests.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    # Qt's rcc takes 0 for "not set" and would write the files' own times.
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds since 1970 above 0: "
            "\"$ENV{SOURCE_DATE_EPOCH}\"")
    endif()
    set(_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
    set(_source_date_epoch ${QUILLMERE_RELEASE_EPOCH})
endif()
set(QUILLMERE_SOURCE_DATE_EPOCH ${_source_date_epoch} CACHE INTERNAL
    "The date of the build's files: SOURCE_DATE_EPOCH, or else the release's date" FORCE)

# Every custom command runs with it: rcc writes it as the time of each embedded resource instead
# of the file's own (resources added by qt_add_resources, qt_add_translations or AUTORCC alike),
# and any other tool that reads SOURCE_DATE_EPOCH follows. After a launcher already chosen (CTest's).
get_property(_launcher GLOBAL PROPERTY RULE_LAUNCH_CUSTOM)
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
    "${_launcher} \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=${QUILLMERE_SOURCE_DATE_EPOCH}")

# Paths: the compiler writes the folders of the sources and of the build into debug information
# and __FILE__, and the program's build ID hashes the debug information too, stripped or not.
# They become "." and "build". The build's folder is mapped last, as it may lie inside the
# sources' and the compiler tries the last map first. (GCC from 8 and Clang from 10 on know
# -ffile-prefix-map; Debian 12, which the project is built on, has GCC 12 and Clang 14.)
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
# A run path to libraries of the build tree, should the program link one, is relative to the
# program ($ORIGIN) rather than naming the build's folder.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

