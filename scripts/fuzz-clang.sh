# SPDX-License-Identifier: MIT
# The clang release the project builds its fuzz targets with and checks the sources' format with,
# in one place: the Debian release's own (clang-14 on Debian 12, clang-19 on Debian 13), which
# scripts/setup.sh installs, scripts/test.sh builds the fuzz targets with, and the lint test's
# clang-format comes from. The sources are kept in a format that clang-format 14 and 19 write
# alike (tests/lint/format.sh checks the one construct where they part).
FUZZ_CLANG_VERSION=$(
    . /etc/os-release
    case ${VERSION_CODENAME:-} in
    bookworm) echo 14 ;;
    trixie) echo 19 ;;
    *) # another release: the newest clang it has installed, else Debian 13's
        v=$(ls /usr/bin/clang-format-[0-9]* 2>/dev/null | sed 's/.*-//' | sort -n | tail -n 1)
        echo "${v:-19}" ;;
    esac
)
