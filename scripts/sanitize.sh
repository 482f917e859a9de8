#!/usr/bin/env bash
# The whole program under AddressSanitizer/UndefinedBehaviorSanitizer, leaks included:
#   (a) every library, tool and test program built in the "asan" preset, and every test of the suite run there
#       (the database and server tests, the command line on the real program, the window offscreen), except
#       the X-server scripts (label "xvfb"), which run on the plain build (scripts/test.sh);
#   (b) bounded libFuzzer runs in the "fuzz" preset over the three readers of outside input: the Paradox
#       reader (seeded from the real corpus), the settings reader and the command-line option parser (seeded
#       from the cases of their tests, common/fuzz/seeds and console/fuzz/seeds).
# Any test failure, crash, hang, leak or sanitizer report fails the script; each program stops at its first
# report. Leaks of the Firebird client and engine and Qt's own one-time allocations are suppressed, each with
# its reason, in scripts/lsan.supp.
# FUZZ_SECONDS (default 120) bounds the whole fuzzing: half for the Paradox reader, a quarter for each of the
# others. JOBS (default: the number of processors) sets the build's and the tests' parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
JOBS="${JOBS:-$(nproc)}"
FUZZ_SECONDS="${FUZZ_SECONDS:-120}"
corpus="${MUDABASE_SHARED_DIR:-$root/../shared}/fixtures/paradox-corpus"

export QT_QPA_PLATFORM=offscreen

echo "== sanitize: building everything (asan preset)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS"

echo "== sanitize: the test suite but the X-server scripts (asan preset)"
ctest --preset asan -j "$JOBS" --label-exclude xvfb

# The fuzzers run with the options of the "asan" test preset (CMakePresets.json), which the tests above got
# from the preset: stop at the first report, leaks included. intercept_tls_get_addr=0 there: whenever a block
# of dynamic thread-local storage lies 16 bytes into a page, the __tls_get_addr interceptor of GCC 12's
# libasan takes the two words before it for a header of old glibc versions (2.19 to 2.24) holding the block's
# start and size; the glibc of Debian 12 writes no such header, so the recorded range is garbage. The threads
# of the Firebird client and engine (a dlopen'ed library with dynamic TLS) hit that now and then, and
# LeakSanitizer's scan at exit reads the bogus range and dies ("Tracer caught signal 11", a DTLS range of
# 0x48a-0x2800...), more often the more attachments a test program makes. Without the interception
# LeakSanitizer scans no dynamic TLS; the static TLS and every thread's stack are still scanned.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"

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
