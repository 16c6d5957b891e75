#!/usr/bin/env bash
# Full check of xq: installs what is missing, builds with AddressSanitizer and
# UBSan, runs every unit test, builds the test programs of threaded code with
# ThreadSanitizer and runs them side by side, then builds the fuzzers (decoder,
# block file, tuple image, filter text, grid wire records) with clang and runs
# them side by side over their seed corpora. Exits non-zero on any failure.
#
# Tunable from the environment: XQ_TEST_TIMEOUT (seconds per test),
# XQ_TSAN_TIMEOUT (seconds per ThreadSanitizer program), XQ_FUZZ_RUNS and
# XQ_FUZZ_TIME (bounds of the fuzzing run), XQ_PARALLEL_JOBS.
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$XQ_ROOT"

JOBS=$(nproc)
TEST_TIMEOUT=${XQ_TEST_TIMEOUT:-300}
# A whole test program under ThreadSanitizer, member-process tests included.
TSAN_TIMEOUT=${XQ_TSAN_TIMEOUT:-1200}
FUZZ_RUNS=${XQ_FUZZ_RUNS:-1000000}
FUZZ_TIME=${XQ_FUZZ_TIME:-30}
TEST_DIR=build/test
TSAN_DIR=build/tsan
FUZZ_DIR=build/fuzz

# Test programs of threaded code (threads, actors, timers, transport,
# membership, the metaspace actor), built and run once more under
# ThreadSanitizer. Add the space actors' programs here as they come; a name
# the build does not know (yet) is skipped.
TSAN_TARGETS=(
  test_core_concurrency
  test_core_model
  test_core_time
  test_core_services_transport
  test_core_services_transport_tcp
  test_common_gmp
  test_common_gmp_metaspace
  test_common_gmp_transport
  test_common_metaspace
  test_common_space
  test_common_space_query_main_result
  test_common_space_main_cluster
  test_common_space_listener
  test_common_space_main_spaceops
)

# Leaks and undefined behaviour fail the run; keep any options the caller set.
# Exported before the build too, because test discovery runs the test programs.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:print_stacktrace=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-print_suppressions=0}

START=$SECONDS
STEP="start"
PASSED=0
FAILED=0
on_exit() {
  local rc=$?
  if ((rc != 0)); then
    printf '\ntest.sh: FAILED during %s after %ds\n' "$STEP" $((SECONDS - START))
    printf 'summary: %d passed, %d failed\n' "$PASSED" $((FAILED > 0 ? FAILED : 1))
  fi
}
trap on_exit EXIT

STEP="package install"
xq_log "checking packages"
xq_install_packages

STEP="configure ($TEST_DIR)"
xq_log "configuring $TEST_DIR (Debug, sanitizers)"
cmake -S . -B "$TEST_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXQ_SANITIZE=ON

STEP="build ($TEST_DIR)"
xq_log "building $TEST_DIR with $JOBS jobs"
ninja -C "$TEST_DIR" -j"$JOBS"

STEP="unit tests"
xq_log "running unit tests"
CTEST_LOG="$TEST_DIR/ctest.log"
set +e
(cd "$TEST_DIR" && ctest --output-on-failure -j"$JOBS" --timeout "$TEST_TIMEOUT" --no-tests=error) \
  2>&1 | tee "$CTEST_LOG"
CTEST_RC=${PIPESTATUS[0]}
set -e
# ctest closes with "N% tests passed, F tests failed out of T".
if read -r FAILED TOTAL < <(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$CTEST_LOG"); then
  PASSED=$((TOTAL - FAILED))
fi
((CTEST_RC == 0)) || exit "$CTEST_RC"
TESTS_PASSED=$PASSED

STEP="configure ($TSAN_DIR)"
xq_log "configuring $TSAN_DIR (ThreadSanitizer)"
TSAN_START=$SECONDS
# -O1 with line tables only: the cheapest build whose race reports still
# name files and lines.
cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DXQ_TSAN=ON -DXQ_BENCH=OFF

STEP="build ($TSAN_DIR)"
KNOWN_TARGETS=$(ninja -C "$TSAN_DIR" -t targets all | cut -d: -f1)
TSAN_RUN=()
for target in "${TSAN_TARGETS[@]}"; do
  if grep -qx "$target" <<<"$KNOWN_TARGETS"; then TSAN_RUN+=("$target"); fi
done
xq_log "building ${TSAN_RUN[*]} with ThreadSanitizer"
# Only these programs (and the libraries they link).
ninja -C "$TSAN_DIR" -j"$JOBS" "${TSAN_RUN[@]}"

STEP="ThreadSanitizer tests"
# A reported race fails its program at once; the report names the threads.
# The programs run side by side: the member-process tests among them spend
# most of their time waiting on membership timers.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1}
TSAN_JOBS=()
for target in "${TSAN_RUN[@]}"; do
  TSAN_JOBS+=("$target timeout $TSAN_TIMEOUT $TSAN_DIR/tests/$target --gtest_brief=1")
done
xq_log "running ${TSAN_RUN[*]} under ThreadSanitizer"
if ! xq_run_parallel "$TSAN_DIR/logs" "${TSAN_JOBS[@]}"; then
  echo "under ThreadSanitizer, failed: ${XQ_FAILED_JOBS[*]} (a race report above, or a failed test)"
  exit 1
fi
PASSED=$((PASSED + XQ_PASSED_JOBS))
TSAN_SECS=$((SECONDS - TSAN_START))

STEP="configure ($FUZZ_DIR)"
xq_log "configuring $FUZZ_DIR (clang, libFuzzer)"
cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DXQ_FUZZ=ON -DXQ_TESTS=OFF -DXQ_BENCH=OFF

# Each fuzz target with its committed seed corpus (fuzz/<corpus>).
FUZZ_TARGETS=(
  "fuzz_decoder:corpus"
  "fuzz_blockfile:corpus-blockfile"
  "fuzz_tuple:corpus-tuple"
  "fuzz_filter:corpus-filter"
  "fuzz_grid:corpus-grid"
  "fuzz_messages:corpus-messages"
  "fuzz_descriptor:corpus-descriptor"
)

STEP="build (fuzz targets)"
xq_log "building the fuzz targets"
# Only the fuzz targets: the libraries and programs are already covered above.
ninja -C "$FUZZ_DIR" -j"$JOBS" "${FUZZ_TARGETS[@]%%:*}"

STEP="fuzzing"
# New inputs go to scratch corpora under build/, so the seeds under fuzz/
# stay as committed; crashes land in build/fuzz/artifacts. Each fuzzer is one
# process, so they run side by side.
mkdir -p "$FUZZ_DIR/artifacts"
FUZZ_START=$SECONDS
FUZZ_JOBS=()
for entry in "${FUZZ_TARGETS[@]}"; do
  target=${entry%%:*}
  corpus=${entry#*:}
  mkdir -p "$FUZZ_DIR/$corpus"
  FUZZ_JOBS+=("$target $FUZZ_DIR/fuzz/$target -runs=$FUZZ_RUNS -max_total_time=$FUZZ_TIME -timeout=10 -print_final_stats=1 -artifact_prefix=$FUZZ_DIR/artifacts/ $FUZZ_DIR/$corpus fuzz/$corpus")
done
xq_log "running the fuzz targets: each at most $FUZZ_RUNS runs or ${FUZZ_TIME}s"
if ! xq_run_parallel "$FUZZ_DIR/logs" "${FUZZ_JOBS[@]}"; then
  echo "found failures: ${XQ_FAILED_JOBS[*]}; inputs are in $FUZZ_DIR/artifacts/"
  echo "reproduce with: $FUZZ_DIR/fuzz/<target> $FUZZ_DIR/artifacts/<file>"
  exit 1
fi
PASSED=$((PASSED + XQ_PASSED_JOBS))
FUZZ_SECS=$((SECONDS - FUZZ_START))

STEP="done"
printf '\ntest.sh: OK in %ds: %d unit tests passed, %d programs clean under ThreadSanitizer (%ds), the fuzzers ran %ds without a crash\n' \
  $((SECONDS - START)) "$TESTS_PASSED" "${#TSAN_RUN[@]}" "$TSAN_SECS" "$FUZZ_SECS"
printf 'summary: %d passed, 0 failed\n' "$PASSED"
