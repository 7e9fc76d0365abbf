#!/usr/bin/env bash
# Shared by scripts/run and scripts/test: install what is missing, configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ORVELA_BUILD_DIR:-$ROOT/build}"
# ORVELA_JOBS caps the build and test jobs (default: one per core).

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config mold
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-odbc qt6-translations-l10n
  libssl-dev libsqlite3-dev libcurl4-openssl-dev libzip-dev zlib1g-dev libqrencode-dev
  unixodbc-dev tdsodbc
  fontconfig fonts-liberation2 fonts-dejavu-core poppler-utils
  python3 python3-cryptography
  xvfb openbox
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "Brak uprawnień administratora (sudo) do instalacji pakietów: $*" >&2
    return 1
  fi
}

install_packages() {
  local missing=()
  local p
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have no package lists yet, or stale ones.
  if ! as_root apt-get install -y --no-install-recommends "${missing[@]}"; then
    as_root apt-get update
    as_root apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  # Lets ccache serve objects built with precompiled headers.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  # Relative paths in the cache let separate checkouts share compiled objects.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
  # With debug information ccache would also hash the build folder's absolute path, so no two
  # checkouts would ever share an object; the objects keep the folder of the build that made them.
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${ORVELA_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}"
  fi
  cmake --build "$BUILD_DIR" --parallel "${ORVELA_JOBS:-$(nproc)}"
}
