# shellcheck shell=bash
# Shared by scripts/test.sh, scripts/demo.sh and scripts/grid_bench.sh; source
# it, do not run it.

# Debian 12 packages the build, the tests and the fuzzer need. Add new build
# dependencies here, one list for every script.
XQ_PACKAGES=(
  build-essential
  g++
  cmake
  ninja-build
  ccache
  libgtest-dev
  googletest
  libgmock-dev
  libbenchmark-dev
  clang
  libclang-rt-14-dev # libFuzzer and the sanitizer runtimes for clang
  libpcre3-dev
  libsqlite3-dev # the baseline of the filter benchmark
  antlr3 # generates the filter-language lexer and parser at build time
  libantlr3c-dev # the C runtime the generated filter parser runs on
  pkg-config
  libmsgpack-dev # msgpack-c, the baseline of bench/tuple_codec
  redis-server # the baseline of bench/grid_bench, started by the benchmark itself
  libgoogle-perftools-dev # tcmalloc, the allocator the programs link with
  gdb # the stacks of a test's child process that stops answering
)

# shellcheck disable=SC2034 # used by the scripts that source this file
XQ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

xq_log() {
  printf '\n==> %s\n' "$*"
}

xq_die() {
  printf 'error: %s\n' "$*" >&2
  exit 1
}

# True when the package is fully installed; a removed package whose
# configuration files are left behind does not count.
xq_package_installed() {
  dpkg -s "$1" 2>/dev/null | grep -q '^Status: install ok installed$'
}

# Installs whichever of XQ_PACKAGES are missing. Touches apt only when
# something is missing, so a ready machine pays nothing.
xq_install_packages() {
  local missing=() pkg
  command -v dpkg >/dev/null 2>&1 || xq_die "dpkg not found: these scripts expect Debian 12"
  for pkg in "${XQ_PACKAGES[@]}"; do
    xq_package_installed "$pkg" || missing+=("$pkg")
  done
  if ((${#missing[@]} == 0)); then
    echo "all ${#XQ_PACKAGES[@]} required packages are installed"
    return 0
  fi

  local sudo=()
  if ((EUID != 0)); then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      xq_die "missing packages: ${missing[*]}; run as root or install sudo, or install them by hand"
    fi
  fi

  echo "installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The release build the demo and the grid benchmark run from: missing
# packages installed, DIR configured without the tests, and the given ninja
# targets (all when none) built with one job per core.
#   xq_release_build DIR [TARGET...]
xq_release_build() {
  local dir=$1
  shift
  xq_log "checking packages"
  xq_install_packages

  xq_log "configuring $dir (Release)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXQ_TESTS=OFF

  xq_log "building ${*:-all targets} in $dir with $(nproc) jobs"
  ninja -C "$dir" -j"$(nproc)" "$@"
}

# Runs commands side by side, at most XQ_PARALLEL_JOBS (default: the number
# of cores) at once, each with its output in LOGDIR/NAME.log. Each job is
# "NAME" followed by its command line; a command that needs more than words
# goes through a shell function. On each end: the log's last lines when it
# passed, the whole log when it failed. Returns 1 when any failed; the
# failed names are left in XQ_FAILED_JOBS and the count of passed ones in
# XQ_PASSED_JOBS.
#   xq_run_parallel LOGDIR "name1 cmd args..." "name2 cmd args..."
xq_run_parallel() {
  local logdir=$1
  shift
  mkdir -p "$logdir"
  local max=${XQ_PARALLEL_JOBS:-$(nproc)}
  local -a names=() pids=()
  XQ_FAILED_JOBS=()
  XQ_PASSED_JOBS=0
  _xq_reap_first() {
    local name=${names[0]} pid=${pids[0]}
    names=("${names[@]:1}")
    pids=("${pids[@]:1}")
    if wait "$pid"; then
      echo "--- $name passed"
      tail -n 12 "$logdir/$name.log"
      XQ_PASSED_JOBS=$((XQ_PASSED_JOBS + 1))
    else
      echo "--- $name FAILED; its output:"
      cat "$logdir/$name.log"
      XQ_FAILED_JOBS+=("$name")
    fi
  }
  local job name
  for job in "$@"; do
    name=${job%% *}
    ((${#pids[@]} < max)) || _xq_reap_first
    echo "--- starting $name"
    # shellcheck disable=SC2086 # the command line is split into words on purpose
    (eval "${job#* }") >"$logdir/$name.log" 2>&1 &
    names+=("$name")
    pids+=($!)
  done
  while ((${#pids[@]} > 0)); do _xq_reap_first; done
  ((${#XQ_FAILED_JOBS[@]} == 0))
}
