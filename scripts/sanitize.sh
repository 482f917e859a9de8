#!/usr/bin/env bash
# The Paradox reader under AddressSanitizer/UndefinedBehaviorSanitizer: (a) its tests (API, damaged files, the
# dump tool over the whole corpus) in the "asan" preset, (b) a bounded libFuzzer run seeded from the real corpus
# in the "fuzz" preset. Any test failure, crash, hang or sanitizer report fails the script.
# FUZZ_SECONDS (default 60) bounds the fuzzing; JOBS (default 2) the build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
JOBS="${JOBS:-2}"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
corpus="${MUDABASE_SHARED_DIR:-$root/../shared}/fixtures/paradox-corpus"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

echo "== sanitize: Paradox reader tests (asan preset)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS" --target mudabase-pxdump test_paradox_reader test_paradox_dump
for t in test_paradox_reader test_paradox_dump; do
    build/asan/tests/paradox/$t --gtest_brief=1
done

echo "== sanitize: fuzzing the reader for ${FUZZ_SECONDS}s (fuzz preset)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS" --target paradox_fuzz
fuzzer=build/fuzz/source/paradox/fuzz/paradox_fuzz
seeds=build/fuzz/paradox-seeds
work=build/fuzz/paradox-work
artifacts=build/fuzz/paradox-artifacts
rm -rf "$seeds" "$artifacts"
mkdir -p "$seeds" "$work" "$artifacts"

# Seed layout (see ParadoxFuzz.cpp): u32 little-endian .DB length, the .DB, then its .MB if any.
# Tables over 256 KiB are left out to keep each run fast.
n=0
if [[ ! -d "$corpus" ]]; then
    echo "the Paradox corpus folder $corpus is absent: its tests are skipped and the fuzzing starts from no seeds"
fi
while IFS= read -r -d '' db; do
    mb=""
    for ext in MB mb Mb mB; do
        [[ -f "${db%.*}.$ext" ]] && mb="${db%.*}.$ext" && break
    done
    size=$(stat -c %s "$db")
    mbsize=0
    if [[ -n "$mb" ]]; then mbsize=$(stat -c %s "$mb"); fi
    if ((size + mbsize > 262144)); then continue; fi
    n=$((n + 1))
    {
        printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $(((size >> 8) & 255)))"
        printf "\\x$(printf %02x $(((size >> 16) & 255)))\\x$(printf %02x $(((size >> 24) & 255)))"
        cat "$db"
        if [[ -n "$mb" ]]; then cat "$mb"; fi
    } >"$seeds/seed$n"
done < <([[ -d "$corpus" ]] && find "$corpus" -type f \( -iname '*.db' \) -print0 | sort -z)
echo "seeds: $n"

"$fuzzer" "$work" "$seeds" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
if ((status != 0)) || [[ -n "$(ls -A "$artifacts")" ]]; then
    echo "sanitize: the fuzzer found a problem (exit $status); inputs in $root/$artifacts" >&2
    exit 1
fi
echo "== sanitize: passed"
