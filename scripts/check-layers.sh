#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer. The layers,
# lowest first; a file may include its own layer and any below it. main.cpp
# stands above them all.
#
# Usage: scripts/check-layers.sh [source-root]   (default: the tree's src/)
#        scripts/check-layers.sh --self-test       (the check must pass on the
#        tree and fail on a copy where core/ includes app/)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--self-test" ]; then
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  cp -r "$here/../src" "$copy/src"
  "$here/check-layers.sh" "$copy/src" >/dev/null || { echo "self-test: the tree itself fails"; exit 1; }
  echo '#include "app/ListerApp.h"' >>"$copy/src/core/ListerCore.h"
  if "$here/check-layers.sh" "$copy/src"; then echo "self-test: an upward include passed"; exit 1; fi
  echo "self-test: the upward include was caught"
  exit 0
fi
src=${1:-$here/../src}
layers=(platform screen core config filelist bbs external app)

rank() {  # layer -> its place, or nothing when it is no layer
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && echo "$i" && return; done
}

bad=0
for layer in "${layers[@]}"; do
  [ -d "$src/$layer" ] || { echo "check-layers: $src/$layer is missing"; bad=1; continue; }
  own=$(rank "$layer")
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$text")
    r=$(rank "$target")
    if [ -n "$r" ] && [ "$r" -gt "$own" ]; then
      echo "${file#"$src"/}:$line: $layer includes $target, a higher layer: $text"
      bad=1
    fi
  done < <(grep -rnE '^\s*#\s*include "[^/"]+/' "$src/$layer" --include='*.h' --include='*.cpp')
done
[ $bad -eq 0 ] && echo "check-layers: every include points down"
exit $bad
