# SPDX-License-Identifier: MIT
# Read by cpack for each package format. The Debian package is in section games, so its program
# is /usr/games/quillmere-launcher, as Debian's policy asks: it takes the install rules' games
# copy of the program instead of the bin/ one. The .tar.gz unpacks anywhere: its desktop entry
# names the program without a folder, found on PATH.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENTS_ALL data games_program)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_CUSTOM_INSTALL_VARIABLES QUILLMERE_RELOCATABLE=ON)
endif()
# The build's one date (dist/Reproducible.cmake): CPack dates the packages' members and headers
# with SOURCE_DATE_EPOCH, and dist/PackageFiles.cmake does the rest.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_QUILLMERE_SOURCE_DATE_EPOCH}")
