#!/usr/bin/env bash
# Installs what is needed, builds and runs every test. Whole-app tests get a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh -DPIXMOTH_WERROR=ON

mkdir -p build/test-artifacts
export PIXMOTH_TEST_ARTIFACTS="$PWD/build/test-artifacts"
exec xvfb-run -a -s "-screen 0 1920x1200x24" \
    ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
