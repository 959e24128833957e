#!/usr/bin/env bash
# Builds zirk, makes the demo BBS installation (kept when it exists; pass
# --renew to make it anew) and starts zirk in one of its file areas.
# ZIRK_DEMO_DIR puts the installation somewhere else than demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${ZIRK_DEMO_DIR:-$root/demo}
"$root/scripts/deps.sh" cmake ninja-build g++ libgtest-dev libgmock-dev libarchive-dev libncurses-dev
# An existing build directory keeps the options it was made with.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$root/build" --target zirk zirk-demo
start=$("$root/build/zirk-demo" "$demo" "$root/build/zirk" "$@")
cd "$start"
exec "$demo/ZIRK/zirk"
