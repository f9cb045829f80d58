# SPDX-License-Identifier: MIT
# The clang release the project pins, in one place: scripts/setup.sh installs it, scripts/test.sh
# builds the fuzz targets with it, and the lint test checks the sources' format with its
# clang-format.
FUZZ_CLANG_VERSION=14
