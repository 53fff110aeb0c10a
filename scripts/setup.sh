#!/usr/bin/env bash
# Installs the Debian packages Quillon needs, configures and builds it.
# Usage: scripts/setup.sh [build-dir]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite
  libsqlite3-dev sqlite3
  unixodbc-dev unixodbc tdsodbc libsqliteodbc
  libgmime-3.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The system's own ODBC strings name the driver "SQL Server": FreeTDS under that name.
odbcinst -q -d -n "SQL Server" >/dev/null 2>&1 || printf '[SQL Server]\nDescription=FreeTDS\nDriver=libtdsodbc.so\nSetup=libtdsS.so\n' | $( [ "$(id -u)" -eq 0 ] || echo sudo ) odbcinst -i -d -r >/dev/null

# The statistics cube reads the Access-kind database through a user data source
# whose name contains "Access", on the SQLite driver (libsqliteodbc); made once,
# nothing else in the user's ODBC configuration changes.
odbcinst -q -s -h -n "Quillon Access Database" >/dev/null 2>&1 ||
  printf '[Quillon Access Database]\nDescription=Quillon helpdesk database\nDriver=SQLite3\n' | odbcinst -i -s -h -r >/dev/null

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
