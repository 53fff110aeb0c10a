#!/usr/bin/env bash
# Builds Quillon, installs it into a program folder and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
prefix=${QUILLON_PREFIX:-$root/install}
"$root/scripts/setup.sh" "$build"
cmake --install "$build" --prefix "$prefix" >/dev/null
if [ -x "$prefix/bin/demo.sh" ]; then
  exec "$prefix/bin/demo.sh" "$@"
fi
echo "Quillon is installed in $prefix; no program is runnable yet."
