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

xq_log "checking packages (redis-server is the baseline)"
xq_install_packages

xq_log "configuring $BENCH_DIR (Release, benchmarks)"
cmake -S . -B "$BENCH_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXQ_TESTS=OFF

xq_log "building grid_bench in $BENCH_DIR with $(nproc) jobs"
ninja -C "$BENCH_DIR" -j"$(nproc)" grid_bench

xq_log "running $BENCH_DIR/bench/grid_bench"
"$BENCH_DIR/bench/grid_bench" "$@"
