#!/bin/sh
# Line coverage that each fuzz target's corpus reaches in the sources it is there to check.
# Needs a clang build with coverage and the fuzz targets:
#   cmake -S . -B build-cov -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#         -DCMAKE_CXX_COMPILER=clang++ -DVUDUDORO_FUZZ=ON -DVUDUDORO_COVERAGE=ON
#   cmake --build build-cov --target fuzzers
# Each target replays its committed seeds and the corpus a fuzz run grew (default
# build-asan/fuzz-corpus/<target>), without mutating; prints one line per target.
#   usage: fuzz-coverage.sh COVERAGE_BUILD [GROWN_CORPORA] [TARGET...]
set -eu
build="$1"
grown="${2:-build-asan/fuzz-corpus}"
[ $# -ge 2 ] && shift 2 || shift $#
here="$(cd "$(dirname "$0")/../.." && pwd)"
targets="$*"
[ -n "$targets" ] || targets="$(cd "$build/fuzz" && ls fuzz_*)"

# The sources each target checks (the parsers and stores it feeds, not the helpers they use).
sources() {
    case "$1" in
    fuzz_allowlist) echo src/protocol/peerallowlist.cpp ;;
    fuzz_comportmap) echo src/protocol/comportmap.cpp ;;
    fuzz_model) echo src/protocol/matrixmodel.cpp ;;
    fuzz_portlist) echo src/protocol/composer.cpp ;;
    fuzz_presetfile) echo src/presets/presetfile.cpp src/util/encoding.cpp ;;
    fuzz_relay) echo src/protocol/relayserver.cpp src/protocol/relayconnection.cpp ;;
    fuzz_reply) echo src/protocol/replyparser.cpp src/protocol/receivechunker.cpp ;;
    fuzz_settingsfile) echo src/settings/filevaluestore.cpp ;;
    fuzz_switchtext) echo src/presets/switchbypreset.cpp ;;
    fuzz_systemdata) echo src/settings/systemdata.cpp ;;
    fuzz_textutil) echo src/util/textutil.cpp ;;
    fuzz_timing) echo src/presets/timing.cpp src/presets/scheduler.cpp ;;
    fuzz_videohub) echo src/router/videohubprotocol.cpp ;;
    *) echo "" ;;
    esac
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%-18s %8s %8s %7s  %s\n' target lines covered percent sources
for t in $targets; do
    bin="$build/fuzz/$t"
    dirs="$here/tests/fuzz/corpus/$t"
    [ -d "$grown/$t" ] && dirs="$dirs $grown/$t"
    LLVM_PROFILE_FILE="$work/$t.profraw" "$bin" -runs=0 $dirs >"$work/$t.log" 2>&1
    llvm-profdata merge -sparse "$work/$t.profraw" -o "$work/$t.profdata"
    # One row per file: name, regions (3 columns), functions (3), lines (total, missed, cover),
    # branches (3); the target's own sources are summed.
    llvm-cov report "$bin" -instr-profile="$work/$t.profdata" |
        awk -v t="$t" -v s="$(sources "$t")" '
            BEGIN { n = split(s, want, " ") }
            { f = $1; sub(/^(\.\.\/)+/, "", f)
              for (i = 1; i <= n; ++i) if (f == want[i]) { lines += $8; missed += $9 } }
            END { printf "%-18s %8d %8d %6.1f%%  %s\n", t, lines, lines - missed,
                         lines ? 100 * (lines - missed) / lines : 0, s }'
done
