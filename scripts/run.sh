#!/usr/bin/env bash
# The main job: installs the packages Quillon needs, builds the programs (no
# tests: scripts/test.sh builds those), installs them into a prefix and runs
# the demo helpdesk beside the mail host (scripts/demo.sh).
#
# Usage: scripts/run.sh [--prefix DIR] [--build DIR] [--reset] [--first-run]
#   --prefix DIR   where to install (default: $QUILLON_PREFIX, else ~/.local);
#                  the programs go to DIR/lib/quillon, their commands to DIR/bin
#   --build DIR    installs from a build folder made already (for instance
#                  the one scripts/test.sh made; default: $QUILLON_BUILD)
#                  instead of installing packages and building
#   --reset        starts the demo anew: a new mail profile and a new database
#   --first-run    leaves the helpdesk unprepared: Quillon's own first run asks
#                  for the database, and Settings for the monitored folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${QUILLON_PREFIX:-$HOME/.local}
build=${QUILLON_BUILD:-}
demo_args=()
while (($#)); do
  case $1 in
    --prefix)
      (($# > 1)) || { echo "run.sh: --prefix needs a folder" >&2; exit 2; }
      prefix=$2
      shift 2
      ;;
    --build)
      (($# > 1)) || { echo "run.sh: --build needs a folder" >&2; exit 2; }
      build=$2
      shift 2
      ;;
    --reset | --first-run)
      demo_args+=("$1")
      shift
      ;;
    -h | --help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "run.sh: unknown option $1 (try --help)" >&2
      exit 2
      ;;
  esac
done
case $prefix in /*) ;; *) prefix=$PWD/$prefix ;; esac
if ! mkdir -p "$prefix" 2>/dev/null || [ ! -w "$prefix" ] ||
  { [ -e "$prefix/lib" ] && [ ! -w "$prefix/lib" ]; }; then
  echo "run.sh: cannot write to the prefix $prefix; choose another with --prefix DIR" >&2
  exit 1
fi

if [ -n "$build" ]; then
  case $build in /*) ;; *) build=$PWD/$build ;; esac
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "run.sh: $build is not a build folder (no CMakeCache.txt); leave out --build to build one" >&2
    exit 1
  fi
  echo "Installing the programs built in $build..."
else
  build=$root/build-run
  echo "Building the programs in $build (the first time takes several minutes)..."
  "$root/scripts/setup.sh" --programs "$build"
fi
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "Installed into $prefix (programs in $prefix/lib/quillon, commands in $prefix/bin)"
exec "$root/scripts/demo.sh" --prefix "$prefix" --tools "$build/resources/demo" "${demo_args[@]}"
