#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Widget tests draw off screen; the
# end-to-end tests start their own virtual X server, so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
ctest --test-dir build --output-on-failure --timeout 300
