#!/bin/sh
# Runs every fuzz target of a build for SECONDS each, one after the other: first the committed
# seeds (tests/fuzz/corpus/<target>) are replayed, then the target mutates with its dictionary.
# What it learns goes to <build>/fuzz-corpus/<target> (kept between runs, never committed).
# Stops at the first finding and prints the path of the input that reproduces it.
# FUZZ_RUNS, when set, also ends a target after that many executions (whichever comes first).
#   usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
set -eu
build="$1"
seconds="$2"
shift 2
here="$(cd "$(dirname "$0")/../.." && pwd)"
fuzz="$here/tests/fuzz"
targets="$*"
runs="-runs=${FUZZ_RUNS:--1}"
[ -n "$targets" ] || targets="$(cd "$build/fuzz" && ls fuzz_* )"

for t in $targets; do
    bin="$build/fuzz/$t"
    grown="$build/fuzz-corpus/$t"
    findings="$build/fuzz-findings"
    mkdir -p "$grown" "$findings"
    dict=""
    [ -f "$fuzz/dict/$t.dict" ] && dict="-dict=$fuzz/dict/$t.dict"
    echo "== $t: ${seconds}s"
    log="$findings/$t.log"
    # -timeout: an input that takes longer is a finding (a hang); the whole run is bounded.
    if ! "$bin" -max_total_time="$seconds" "$runs" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$findings/$t-" $dict "$grown" "$fuzz/corpus/$t" >"$log" 2>&1; then
        tail -n 60 "$log"
        reproducer="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)"
        echo "FUZZ FINDING in $t; reproduce with:"
        echo "    $bin ${reproducer:-<see $log>}"
        exit 1
    fi
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs' "$log" | sed "s/^/   /"
done
