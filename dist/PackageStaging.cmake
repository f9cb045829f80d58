# SPDX-License-Identifier: MIT
# Run by cpack for each package once the install rules have filled its staging folder, before the
# package is made from it (CPACK_PRE_BUILD_SCRIPTS). The folders the installation made there have
# the umask's permissions (CMake's mkdir applies it), so a build under umask 077 would ship
# folders only root may enter. Every staged file and folder gets the usual permissions from its
# owner's instead, whatever installed it: readable by all, writable by its owner only, and
# executable (or searchable) by all where its owner may.
execute_process(COMMAND chmod -R u+rw,go=u-w "${CPACK_TEMPORARY_DIRECTORY}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "chmod of the staged files in ${CPACK_TEMPORARY_DIRECTORY} failed: ${status}")
endif()
