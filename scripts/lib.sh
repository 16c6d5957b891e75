# shellcheck shell=bash
# Shared by scripts/test.sh and scripts/demo.sh; source it, do not run it.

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
