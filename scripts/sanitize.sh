#!/usr/bin/env bash
# Under AddressSanitizer/UndefinedBehaviorSanitizer: (a) the Paradox reader's tests (API, damaged files, the
# dump tool over the whole corpus) in the "asan" preset, (b) bounded libFuzzer runs in the "fuzz" preset over
# the three readers of outside input: the Paradox reader (seeded from the real corpus), the settings reader and
# the command-line option parser (seeded from the cases of their tests, common/fuzz/seeds and
# console/fuzz/seeds). Any test failure, crash, hang or sanitizer report fails the script.
# FUZZ_SECONDS (default 120) bounds the whole fuzzing: half for the Paradox reader, a quarter for each of the
# others. JOBS (default 2) sets the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
JOBS="${JOBS:-2}"
FUZZ_SECONDS="${FUZZ_SECONDS:-120}"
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

fuzz_failed=()
# run_fuzzer PROGRAM SECONDS SEEDS [libFuzzer flags...]: a bounded run of build/fuzz/PROGRAM; a failed exit or
# an input left in the artifacts folder is a failure, reported after the other runs.
run_fuzzer() {
    local program=$1 seconds=$2 seeds=$3
    shift 3
    local name=${program##*/}
    local work=build/fuzz/$name-work artifacts=build/fuzz/$name-artifacts status=0
    rm -rf "$artifacts"
    mkdir -p "$work" "$artifacts"
    echo "== sanitize: fuzzing $name for ${seconds}s (fuzz preset)"
    "build/fuzz/$program" "$work" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" >"build/fuzz/$name.log" 2>&1 || status=$?
    tail -n 25 "build/fuzz/$name.log"
    if ((status != 0)) || [[ -n "$(ls -A "$artifacts")" ]]; then
        echo "sanitize: the fuzzer $name found a problem (exit $status); inputs in $root/$artifacts," \
            "its output in $root/build/fuzz/$name.log" >&2
        fuzz_failed+=("$name")
    fi
}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS" --target paradox_fuzz settings_fuzz console_options_fuzz

# Paradox seeds (see ParadoxFuzz.cpp): u32 little-endian .DB length, the .DB, then its .MB if any.
# Tables over 256 KiB are left out to keep each run fast.
seeds=build/fuzz/paradox-seeds
rm -rf "$seeds"
mkdir -p "$seeds"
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
echo "Paradox seeds: $n"

run_fuzzer source/paradox/fuzz/paradox_fuzz $((FUZZ_SECONDS / 2)) "$seeds" -max_len=262144
run_fuzzer common/fuzz/settings_fuzz $((FUZZ_SECONDS / 4)) common/fuzz/seeds -dict=common/fuzz/settings.dict \
    -max_len=4096
run_fuzzer console/fuzz/console_options_fuzz $((FUZZ_SECONDS / 4)) console/fuzz/seeds \
    -dict=console/fuzz/options.dict -max_len=1024
if ((${#fuzz_failed[@]})); then
    echo "sanitize: the fuzzing failed: ${fuzz_failed[*]}" >&2
    exit 1
fi
echo "== sanitize: passed"
