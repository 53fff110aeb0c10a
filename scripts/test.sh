#!/usr/bin/env bash
# Builds Quillon with its tests, with the sanitizers (a memory fault, a leak
# or undefined behaviour in a test or in a program it starts fails the run),
# and runs every test, the scenarios with the real programs included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/setup.sh" "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)"
