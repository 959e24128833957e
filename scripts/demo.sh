#!/usr/bin/env bash
# Builds zirk, makes the demo BBS installation (kept when it exists; pass
# --renew to make it anew) and starts zirk in one of its file areas.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" cmake ninja-build g++ libgtest-dev libgmock-dev
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target zirk zirk-demo
start=$("$root/build/zirk-demo" "$root/demo" "$root/build/zirk" "$@")
cd "$start"
exec "$root/demo/ZIRK/zirk"
