#!/usr/bin/env bash
# Installs the Debian packages Quillon needs (with sudo unless run as root),
# registers the ODBC driver entry the system's connection strings name (for
# the whole machine), then configures and builds.
# Usage: scripts/setup.sh [--programs] [build-dir]   (default: build)
#   --programs  builds the programs only, optimised, without the tests
#               (else the tests too, with the sanitizers: cmake/Sanitize.cmake)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=ON
if [ "${1:-}" = "--programs" ]; then
  tests=OFF
  shift
fi
build=${1:-$root/build}

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite
  libsqlite3-dev sqlite3
  unixodbc-dev unixodbc tdsodbc libsqliteodbc
  libgmime-3.0-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  desktop-file-utils xdg-utils
)
# Root's commands run through sudo for anyone else.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    as_root=(false)
  else
    as_root=(sudo)
  fi
fi
missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
else
  missing=("${packages[@]}")
fi
if ((${#missing[@]})); then
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "setup.sh: no apt-get on this machine; install these Debian packages (or your system's equivalents) first: ${missing[*]}" >&2
    exit 1
  fi
  if [ "${as_root[0]:-}" = false ]; then
    echo "setup.sh: installing packages needs root, and sudo is missing; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The system's own ODBC strings name the driver "SQL Server": FreeTDS under
# that name, registered for the whole machine.
if ! odbcinst -q -d -n "SQL Server" >/dev/null 2>&1; then
  if [ "${as_root[0]:-}" = false ]; then
    echo "setup.sh: registering the ODBC driver \"SQL Server\" needs root, and sudo is missing" >&2
    exit 1
  fi
  printf '[SQL Server]\nDescription=FreeTDS\nDriver=libtdsodbc.so\nSetup=libtdsS.so\n' |
    "${as_root[@]}" odbcinst -i -d -r >/dev/null
fi

# The statistics cube reads the Access-kind database through a user data source
# whose name contains "Access", on the SQLite driver (libsqliteodbc); made once,
# nothing else in the user's ODBC configuration changes.
odbcinst -q -s -h -n "Quillon Access Database" >/dev/null 2>&1 ||
  printf '[Quillon Access Database]\nDescription=Quillon helpdesk database\nDriver=SQLite3\n' | odbcinst -i -s -h -r >/dev/null

# A compiler cache, where there is one, makes builds after the first short;
# it caches sources built with a precompiled header only when told that the
# header's macros and time stamps may differ.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  ccache="env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$ccache" -DCMAKE_C_COMPILER_LAUNCHER="$ccache")
fi
# The tests' build carries the sanitizers (a memory fault, leak or undefined
# behaviour fails the test that meets it); the programs' build is optimised.
sanitize=$tests
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TESTS="$tests" \
  -DQUILLON_SANITIZE="$sanitize" "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
