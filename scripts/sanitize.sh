#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (into build-sanitize/)
# and runs the whole suite on it. Leaks count only when one of the project's own frames (src/)
# allocated them: the libraries' own caches and singletons are theirs to keep.
# scripts/sanitize.sh [ctest arguments...]; run it under a display like scripts/test.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

# Without the dynamic type check: it needs a free descriptor to look at an object, and a test
# fills the descriptor table on purpose, which it then reports as an object of the wrong type.
flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXMOTH_WERROR=ON \
    -DPIXMOTH_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-sanitize

logs="$root/build-sanitize/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs" build-sanitize/test-artifacts
# Run as root, the tests that start the app run it (and themselves) as a normal user, who must be
# able to write its reports here too.
chmod 1777 "$logs"
export PIXMOTH_TEST_ARTIFACTS="$root/build-sanitize/test-artifacts"
# Errors stop the process at once; leaks are only written down here and judged below.
export ASAN_OPTIONS="detect_leaks=1:leak_check_at_exit=1:abort_on_error=0:exitcode=23:log_path=$logs/asan"
export LSAN_OPTIONS="exitcode=0:report_objects=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"

status=0
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" "$@" || status=1

# Every report but a leak is a failure; a leak is one when a frame of src/ is in its stack.
own_leaks=0
errors=0
for log in "$logs"/*; do
    [[ -e "$log" ]] || continue
    if grep -q "ERROR: AddressSanitizer\|runtime error:" "$log"; then
        echo "== $log"
        cat "$log"
        errors=$((errors + 1))
    fi
    leaks="$(awk -v src="$root/src/" '
        /^(Direct|Indirect) leak of/ { block = $0 "\n"; inside = 1; own = 0; next }
        inside && /^$/ { if (own) printf "%s\n", block; inside = 0; next }
        inside { block = block $0 "\n"; if (index($0, src)) own = 1 }
        END { if (inside && own) printf "%s\n", block }' "$log")"
    if [[ -n "$leaks" ]]; then
        echo "== leaks from src/ in $log"
        echo "$leaks"
        own_leaks=$((own_leaks + 1))
    fi
done
echo "sanitizer reports: $errors with errors, $own_leaks with leaks from src/"
if ((errors > 0 || own_leaks > 0)); then
    status=1
fi
exit "$status"
