#!/usr/bin/env bash
# Installs what is needed, builds and runs every test. Whole-app tests get a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh -DPIXMOTH_WERROR=ON

mkdir -p build/test-artifacts
export PIXMOTH_TEST_ARTIFACTS="$PWD/build/test-artifacts"
# Whole-app tests drive a real browser and a real X server: a test that fails is run once more,
# so a hiccup of those does not fail the run; the first failure still shows in the log.
exec xvfb-run -a -s "-screen 0 1920x1200x24" \
    ctest --test-dir build --output-on-failure --repeat until-pass:2 -j "$(nproc)" "$@"
