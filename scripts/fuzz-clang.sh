# SPDX-License-Identifier: MIT
# The clang release of the fuzz build, in one place: scripts/setup.sh installs it and
# scripts/test.sh builds the fuzz targets with it.
FUZZ_CLANG_VERSION=14
