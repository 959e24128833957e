#!/usr/bin/env bash
# Fails when code above the platform joins the listed directory (or an
# area's path) with anything but a fixed text by hand. A path to an entry's
# file is built with EntryPath (core/ListEntry.h), which refuses a name that
# is not exactly one DOS component; a hand-made join would let a host name
# such as a\..\..\VICTIM.TXT name a file outside the area.
#
# Usage: scripts/check-entry-paths.sh [source-root]   (default: the tree's src/)
#        scripts/check-entry-paths.sh --self-test       (the check must pass on
#        the tree and fail on a sample that joins by hand)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--self-test" ]; then
  "$here/check-entry-paths.sh" >/dev/null || { echo "self-test: the tree itself fails"; exit 1; }
  sample=$(mktemp -d)
  trap 'rm -rf "$sample"' EXIT
  mkdir "$sample/bbs"
  echo 'const std::string path = app.Directory.Str() + entry.Name.Str();' >"$sample/bbs/Joined.cpp"
  "$here/check-entry-paths.sh" "$sample" >/dev/null && { echo "self-test: a join by hand passed"; exit 1; }
  echo "self-test: the join by hand was caught"
  exit 0
fi
src=${1:-$here/../src}
# The listed directory or an area's path, as text, followed by "+" and
# something other than a string literal.
pattern='(\bapp(\.|->)Directory|\bAreaPath)(\.Str\(\)|\.View\(\))?[[:space:]]*\+[[:space:]]*[^"[:space:]]'
hits=$(grep -rnE "$pattern" "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/platform/")
if [ -n "$hits" ]; then
  echo "check-entry-paths: a path joined by hand (use EntryPath):"
  echo "$hits"
  exit 1
fi
echo "check-entry-paths: every entry path goes through EntryPath"
