#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over every source file of src/;
# any finding fails. Needs a configured build directory for the compile
# commands (default: build/, as the unit stage leaves it).
#
# Usage: scripts/tidy.sh [build-dir]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
jobs=${JOBS:-$(nproc)}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || { echo "tidy: clang-tidy not found"; exit 1; }
[ -f "$dir/compile_commands.json" ] || { echo "tidy: no $dir/compile_commands.json"; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd "$root" && git ls-files 'src/*.cpp') | sed "s|^|$root/|" |
  xargs -P"$jobs" -n 4 "$tidy" -p "$dir" --quiet >"$log" 2>/dev/null
findings=$(grep -cE ': (warning|error): ' "$log")
if [ "$findings" -ne 0 ]; then
  grep -E ': (warning|error): ' "$log" | sort -u
  echo "tidy: $findings findings"
  exit 1
fi
echo "tidy: no findings"
