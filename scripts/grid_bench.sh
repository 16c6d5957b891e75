#!/usr/bin/env bash
# Builds the grid benchmark in the release build and runs it: seeders of the
# example member program on 127.0.0.1 against a redis-server started by the
# benchmark (installed here when missing) as the baseline. Arguments go to
# the benchmark (e.g. --benchmark_filter=Grid).
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$XQ_ROOT"

BENCH_DIR=build/release

# redis-server, the baseline, is one of the packages installed when missing.
xq_release_build "$BENCH_DIR" grid_bench

xq_log "running $BENCH_DIR/bench/grid_bench"
"$BENCH_DIR/bench/grid_bench" "$@"
