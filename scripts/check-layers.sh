#!/usr/bin/env bash
# Fails when a file includes a header of a layer it may not use. The layers
# and what each may use are the table scripts/layers.txt: a file of src/<layer>/
# includes its own layer and those on the layer's line; a file of tests/, fuzz/
# or bench/ includes the layer its folder stands on and everything that layer
# reaches, down to platform. An include that climbs with ".." hides the layer
# it reaches and fails wherever it is. src/main.cpp stands above them all.
#
# Usage: scripts/check-layers.sh [tree]      (default: this checkout; the tree
#        holds src/, tests/, fuzz/, bench/ and scripts/layers.txt)
#        scripts/check-layers.sh --self-test  (the check passes on the tree
#        and fails on copies with each kind of fault below)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--self-test" ]; then
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  for dir in src tests fuzz bench scripts; do cp -r "$here/../$dir" "$copy/$dir"; done
  "$here/check-layers.sh" "$copy" >/dev/null || { echo "self-test: the tree itself fails"; exit 1; }
  # What is appended to which file, and the fault it stands for.
  faults=(
    'src/core/ListerCore.h|#include "app/ListerApp.h"|an upward include'
    'src/bbs/Users.cpp|#include "config/Settings.h"|a layer not on its line'
    'src/core/ListerCore.cpp|#include "../app/ListerApp.h"|a relative include'
    'src/app/ListerApp.cpp|#include "app/../core/ListerCore.h"|a relative include inside a path'
    'src/core/ListerCore.cpp|#include <app/ListerApp.h>|an upward include in angle brackets'
    'tests/core/SharedFileTest.cpp|#include "filelist/Listing.h"|a test above its layer'
    'fuzz/config/SettingsFuzz.cpp|#include "bbs/Users.h"|a fuzz target above its layer'
    'bench/soak/NodeSoakBench.cpp|#include "app/ListerApp.h"|a benchmark above its layer'
    'tests/filelist/CMakeLists.txt|target_link_libraries(test_filelist PRIVATE zirk_fixtures_app)|a test linking a fixture above its layer'
    'tests/bbs/CMakeLists.txt|target_link_libraries(test_bbs PRIVATE zirk_external)|a test linking a layer above its own'
    'tests/external/ArchiveViewTest.cpp|#include "fixtures/AppFixture.h"|a test including a fixture above its layer'
  )
  failed=0
  for fault in "${faults[@]}"; do
    IFS='|' read -r file line what <<<"$fault"
    [ -f "$copy/$file" ] || { echo "self-test: $file is missing"; failed=1; continue; }
    cp "$copy/$file" "$copy/kept"
    echo "$line" >>"$copy/$file"
    # Caught means the check fails and names the file of the fault.
    if out=$("$here/check-layers.sh" "$copy"); then
      echo "self-test: $what passed: $file: $line"
      failed=1
    elif ! grep -q "^$file:" <<<"$out"; then
      echo "self-test: $what failed the check elsewhere: $out"
      failed=1
    else
      echo "self-test: $what was caught"
    fi
    mv "$copy/kept" "$copy/$file"
  done
  exit $failed
fi

root=$(cd "${1:-$here/..}" && pwd)
table=$root/scripts/layers.txt
[ -f "$table" ] || { echo "check-layers: no $table"; exit 1; }

layers=()
declare -A uses=() reaches=() stands=()
bad=0
while IFS= read -r entry; do
  entry=${entry%%#*}
  if [[ $entry =~ ^([a-z]+):(.*)$ ]]; then
    layer=${BASH_REMATCH[1]}
    # A layer uses only layers of earlier lines, so the graph has no cycle.
    all=""
    for used in ${BASH_REMATCH[2]}; do
      if [ -z "${uses[$used]+x}" ]; then
        echo "check-layers: $layer uses $used, which is no layer of an earlier line"
        bad=1
        continue
      fi
      all+=" $used ${reaches[$used]}"
    done
    layers+=("$layer")
    uses[$layer]=${BASH_REMATCH[2]}
    reaches[$layer]=$(tr ' ' '\n' <<<"$all" | sed '/^$/d' | sort -u | tr '\n' ' ')
  elif [[ $entry =~ ^([a-z0-9]+/[a-z0-9]+)\ *=\ *([a-z]*)\ *$ ]]; then
    stands[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  elif [[ $entry =~ [^[:space:]] ]]; then
    echo "check-layers: $table: a line of neither form: $entry"
    bad=1
  fi
done <"$table"

isLayer() { [ -n "${uses[$1]+x}" ]; }

for layer in "${layers[@]}"; do
  [ -d "$root/src/$layer" ] || { echo "check-layers: src/$layer is missing"; bad=1; }
done
for dir in "$root"/src/*/; do
  name=$(basename "$dir")
  isLayer "$name" || { echo "check-layers: src/$name is in no line of $table"; bad=1; }
done

# The layers a file may include, by its folder; nothing when it has no rule.
declare -A allowed=()
allowedFor() {  # path relative to the tree -> sets "may"; false without a rule
  local top folder on
  IFS=/ read -r top folder _ <<<"$1"
  case "$top" in
    src)
      isLayer "$folder" || return 1
      may=" $folder ${uses[$folder]} "
      ;;
    tests | fuzz | bench)
      if [ "$top" != bench ] && isLayer "$folder"; then
        on=$folder
      elif [ -n "${stands[$top/$folder]+x}" ]; then
        on=${stands[$top/$folder]}
      else
        return 1
      fi
      may=" $on ${on:+${reaches[$on]}} "
      ;;
    *) return 1 ;;
  esac
}

while IFS=: read -r file line text; do
  rel=${file#"$root"/}
  case "$rel" in src/*/*) ;; src/*) continue ;; esac
  if [ -z "${allowed[$rel]+x}" ]; then
    if allowedFor "$rel"; then allowed[$rel]=$may; else allowed[$rel]=none; fi
  fi
  if [ "${allowed[$rel]}" = none ]; then
    echo "$rel: its folder is in no line of $table"
    allowed[$rel]=reported
    bad=1
    continue
  fi
  [ "${allowed[$rel]}" = reported ] && continue
  [[ $text =~ include[[:space:]]*[\<\"]([^\>\"]*) ]] || continue
  target=${BASH_REMATCH[1]}
  if [[ /$target/ == */../* ]]; then
    echo "$rel:$line: a relative include hides the layer it reaches: $text"
    bad=1
    continue
  fi
  first=${target%%/*}
  [ "$first" = "$target" ] && continue
  isLayer "$first" || continue
  if [[ ${allowed[$rel]} != *" $first "* ]]; then
    echo "$rel:$line: includes $first, a layer it may not use (it may use:${allowed[$rel]% }): $text"
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$root/src" "$root/tests" "$root/fuzz" "$root/bench" \
  --include='*.h' --include='*.cpp' --include='*.c')

# A test or fuzz target of a layer links only that layer, what it may use,
# and fixture pieces that stand on nothing above it (a piece may bring a
# layer beside it: the settings reader that starts a core); the same for the
# fixture headers it includes. A layer above L is one that reaches L.
above() {  # layer -> the layers above it, space-separated
  local l out=" "
  for l in "${layers[@]}"; do [[ " ${reaches[$l]} " == *" $1 "* ]] && out+="$l "; done
  echo "$out"
}
fixtureCMake=$root/tests/fixtures/CMakeLists.txt
pieceLayers() {  # fixture piece -> the layers it links, through other pieces
  local piece=$1 token out=""
  for token in $(grep -E "^target_link_libraries\(zirk_fixtures_$piece " "$fixtureCMake" 2>/dev/null | grep -oE 'zirk_[a-z_]+' | tail -n +2); do
    case "$token" in
      zirk_fixtures_*) out+=" $(pieceLayers "${token#zirk_fixtures_}")" ;;
      zirk_*) out+=" ${token#zirk_} ${reaches[${token#zirk_}]:-}" ;;
    esac
  done
  echo "$out"
}
fixtureLayers() {  # fixture file (under tests/fixtures) -> the layers its includes reach
  local file=$1 seen=$2 target out=""
  for source in "$root/tests/fixtures/$file" "$root/tests/fixtures/${file%.h}.cpp"; do
    [ -f "$source" ] || continue
    while read -r target; do
      case "$target" in
        fixtures/*) [[ $seen == *" $target "* ]] || out+=" $(fixtureLayers "${target#fixtures/}" "$seen $target ")" ;;
        */*) isLayer "${target%%/*}" && out+=" ${target%%/*}" ;;
      esac
    done < <(grep -oE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]*' "$source" | sed -E 's/.*[<"]//')
  done
  echo "$out"
}
for top in tests fuzz; do
  for dir in "$root/$top"/*/; do
    layer=$(basename "$dir")
    isLayer "$layer" || continue
    over=$(above "$layer")
    while IFS= read -r cmake; do
      rel=${cmake#"$root"/}
      for token in $(grep -oE 'zirk_[a-z_]+' "$cmake" | sort -u); do
        case "$token" in
          zirk_add_* | zirk_target_*) continue ;;
          zirk_fixtures_*) reached=$(pieceLayers "${token#zirk_fixtures_}") ;;
          *)
            isLayer "${token#zirk_}" || continue
            if [[ " $layer ${reaches[$layer]} " != *" ${token#zirk_} "* ]]; then
              echo "$rel: links $token, a layer $layer may not use"
              bad=1
            fi
            continue
            ;;
        esac
        for l in $reached; do
          if [[ $over == *" $l "* ]]; then
            echo "$rel: links $token, which reaches $l, a layer above $layer"
            bad=1
            break
          fi
        done
      done
    done < <(find "$dir" -name CMakeLists.txt)
    while IFS=: read -r file line text; do
      rel=${file#"$root"/}
      [[ $text =~ \"fixtures/([^\"]*)\" ]] || continue
      for l in $(fixtureLayers "${BASH_REMATCH[1]}" " "); do
        if [[ $over == *" $l "* ]]; then
          echo "$rel:$line: includes fixtures/${BASH_REMATCH[1]}, which reaches $l, a layer above $layer"
          bad=1
          break
        fi
      done
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"fixtures/' "$dir" --include='*.h' --include='*.cpp')
  done
done

[ $bad -eq 0 ] && echo "check-layers: every include is one its layer may use"
exit $bad
