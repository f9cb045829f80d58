# SPDX-License-Identifier: MIT
# Run by cpack once it has made a package, before it copies it to the build folder
# (CPACK_POST_BUILD_SCRIPTS), with the build's date in SOURCE_DATE_EPOCH (dist/CPackOptions.cmake).
# CPack dates every member with it and leaves the time out of gzip's headers; what it takes from
# the machine instead is made the same here:
# - the .tar.gz lists its files in the order the file system gives them, owned by whoever built
#   it: it is written again with GNU tar, in name order (byte by byte, whatever the locale),
#   owned by root (0/0), permissions as in the staging folder (dist/PackageStaging.cmake), dated
#   SOURCE_DATE_EPOCH, and compressed by gzip without a name or time; the archive's top folder,
#   which CPack writes itself with the umask's permissions rather than the staged folder's, gets
#   them from tar's --mode;
# - the headers of the .deb's ar members (debian-binary, control.tar.gz, data.tar.gz) carry the
#   umask's permissions: each gets rw-r--r--, as dpkg-deb writes it, owner 0/0 and the date.
set(date "$ENV{SOURCE_DATE_EPOCH}")
if(NOT date MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set for cpack: \"${date}\"")
endif()

function(check_status what)
    foreach(status IN LISTS ARGN)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${what} failed: ${ARGN}")
        endif()
    endforeach()
endfunction()

# ar_field(VARIABLE VALUE WIDTH): VALUE padded with blanks to WIDTH characters, as ar writes it.
function(ar_field variable value width)
    string(LENGTH "${value}" length)
    if(length GREATER width)
        message(FATAL_ERROR "\"${value}\" does not fit an ar header field of ${width} characters")
    endif()
    math(EXPR blanks "${width} - ${length}")
    string(REPEAT " " ${blanks} padding)
    set(${variable} "${value}${padding}" PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(folder "${package}" DIRECTORY)
    if(package MATCHES "\\.tar\\.gz$")
        set(unpacked "${folder}/reproducible-tgz")
        file(REMOVE_RECURSE "${unpacked}")
        file(MAKE_DIRECTORY "${unpacked}")
        execute_process(COMMAND tar --extract --gzip --preserve-permissions --file "${package}"
            --directory "${unpacked}" RESULT_VARIABLE status)
        check_status("unpacking ${package}" ${status})
        file(GLOB top RELATIVE "${unpacked}" "${unpacked}/*")
        list(SORT top)
        execute_process(
            COMMAND tar --create --format=gnu --sort=name --owner=root:0 --group=root:0
                --mtime=@${date} --mode=u+rw,go=u-w --directory "${unpacked}" -- ${top}
            COMMAND gzip -9 --no-name
            OUTPUT_FILE "${package}" RESULTS_VARIABLE statuses)
        check_status("writing ${package} again" ${statuses})
        file(REMOVE_RECURSE "${unpacked}")
    elseif(package MATCHES "\\.deb$")
        # Each member's header: its name (16 characters), date (12), owner (6), group (6),
        # mode (8, octal), size (10) and "`\n"; the members follow the archive's magic, each on
        # an even offset.
        file(READ "${package}" magic LIMIT 8)
        if(NOT magic STREQUAL "!<arch>\n")
            message(FATAL_ERROR "${package} is not an ar archive")
        endif()
        ar_field(mtime "${date}" 12)
        ar_field(owner 0 6)
        ar_field(mode 100644 8)
        file(WRITE "${folder}/ar-fields" "${mtime}${owner}${owner}${mode}")
        file(SIZE "${package}" size)
        set(at 8)
        while(at LESS size)
            file(READ "${package}" header OFFSET ${at} LIMIT 60)
            string(LENGTH "${header}" length)
            set(member_size "")
            if(length EQUAL 60)
                string(SUBSTRING "${header}" 48 12 member_size)
            endif()
            if(NOT member_size MATCHES "^([0-9]+) *`\n$")
                message(FATAL_ERROR "${package} has no ar member header at byte ${at}")
            endif()
            set(member_size ${CMAKE_MATCH_1})
            math(EXPR fields_at "${at} + 16")
            execute_process(COMMAND dd "of=${package}" bs=1 seek=${fields_at} conv=notrunc
                status=none INPUT_FILE "${folder}/ar-fields" RESULT_VARIABLE status)
            check_status("writing the ar header at byte ${at} of ${package}" ${status})
            math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
        endwhile()
        file(REMOVE "${folder}/ar-fields")
    else()
        message(FATAL_ERROR "${package}: only the .deb and the .tar.gz are made reproducible")
    endif()
endforeach()
