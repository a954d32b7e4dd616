#!/usr/bin/env bash
# Installs what is needed, builds and runs every test. Whole-app tests get a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh -DPIXMOTH_WERROR=ON

mkdir -p build/test-artifacts
export PIXMOTH_TEST_ARTIFACTS="$PWD/build/test-artifacts"

# Tests that drive a real browser or a real X server (labels "browser" and "x-display") depend
# on programs outside the project: one that fails is run once more, and its first failure still
# shows in the log. Every other test must pass the first time. The outside ones run one at a
# time: they share the display, and a test can hold only one CTest lock (see tests/CMakeLists.txt).
outside='^(browser|x-display)$'
# The virtual display's number: set PIXMOTH_TEST_DISPLAY to give each of several runs its own.
display="${PIXMOTH_TEST_DISPLAY:-99}"
status=0
xvfb-run -n "$display" -s "-screen 0 1920x1200x24" bash -c '
    status=0
    ctest --test-dir build --output-on-failure -j "$(nproc)" -LE "$0" "${@}" || status=1
    ctest --test-dir build --output-on-failure -j "$(nproc)" -L "$0" --repeat until-pass:2 "${@}" -j 1 || status=1
    exit "$status"
' "$outside" "$@" || status=1

# The HTTP core's fuzz targets, 30 s each, wherever clang can build them.
if command -v clang++ >/dev/null; then
    scripts/fuzz.sh 30 || status=1
fi
exit "$status"
