#!/usr/bin/env bash
# The full gate: the layer check (scripts/check-layers.sh); unit tests of the
# g++ build; clang-tidy over src/ (scripts/tidy.sh); the same tests built with
# clang and the address and undefined-behaviour sanitizers; the platform and
# filelist tests (the threads of the directory scan, the signal handlers)
# and the bbs tests (the readers of the area index)
# built with clang and the thread sanitizer; the formatting of every source
# (clang-format --dry-run); every translation unit above the POSIX host
# compiled for Windows with mingw-w64 (not linked); every fuzz target for a bounded time and a replay
# of its seeds; the end-to-end tests in tmux.
# Each stage prints a closing line "<stage>: N passed, N failed"; the last
# line is the total. Any failure fails the command.
#
# Environment: ZIRK_FUZZ_SECONDS (default 30) per fuzz target; ZIRK_STAGES to
# run a subset (e.g. "unit e2e"); JOBS for the build and test parallelism.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${ZIRK_FUZZ_SECONDS:-30}
stages=${ZIRK_STAGES:-"layers unit tidy sanitize tsan format mingw fuzz e2e deb"}
werror=OFF
[ -n "${CI:-}" ] && werror=ON

"$root/scripts/deps.sh" cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libarchive-dev libncurses-dev \
  tmux screen clang-14 libclang-rt-14-dev clang-tidy-14 clang-format-14 dosbox man-db groff-base unar arj nomarch zip \
  g++-mingw-w64-x86-64-posix || exit 1
# The packers the archive tests make the variants only unar unpacks with
# (ARC, the Java LHA packer, 7-Zip), and an LHA unpacker to check them.
"$root/scripts/deps.sh" arc jlha-utils lhasa 7zip || exit 1
# The X terminals the end-to-end tests drive on a virtual display.
"$root/scripts/deps.sh" xvfb xdotool xterm kitty stterm || exit 1

total_pass=0
total_fail=0
failed_stages=()

stage_start=$SECONDS
report() {  # stage passed failed
  echo "$1 took $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
  echo "$1: $2 passed, $3 failed"
  total_pass=$((total_pass + $2))
  total_fail=$((total_fail + $3))
  [ "$3" -ne 0 ] && failed_stages+=("$1")
}

# Runs ctest in a build directory with a label filter; reports the counts.
run_ctest() {  # stage builddir ctest-args...
  local stage=$1 dir=$2
  shift 2
  local log
  log=$(mktemp)
  (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 600 "$@") 2>&1 | tee "$log"
  local line total failed
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    report "$stage" 0 1
  else
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    report "$stage" $((total - failed)) "$failed"
  fi
  rm -f "$log"
}

# Runs GoogleTest binaries one after another; reports their test counts. A
# binary that fails without a failed test (a sanitizer's report at its exit,
# a crash) counts as one failure.
run_gtests() {  # stage binary...
  local stage=$1 pass=0 fail=0 bin log passed failed
  shift
  for bin in "$@"; do
    log=$(mktemp)
    echo "$stage: $(basename "$bin")"
    "$bin" --gtest_brief=1 >"$log" 2>&1
    local rc=$?
    passed=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$log" | tail -n 1)
    failed=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below.*/\1/p' "$log" | tail -n 1)
    passed=${passed:-0} failed=${failed:-0}
    [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
    [ "$rc" -ne 0 ] && tail -n 60 "$log"
    pass=$((pass + passed))
    fail=$((fail + failed))
    rm -f "$log"
  done
  report "$stage" "$pass" "$fail"
}

build() {  # builddir cmake-args...
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DZIRK_WERROR=$werror "$@" >/dev/null &&
    cmake --build "$dir" -j"$jobs"
}

# Compiles one translation unit with mingw-w64: "ok UNIT", or "failed UNIT"
# and the compiler's words.
mingw_unit() {  # root outdir unit flags...
  local root=$1 out=$2 unit=$3
  shift 3
  local log="$out/${unit//\//_}.log"
  if x86_64-w64-mingw32-g++-posix "$@" -c "$root/src/$unit" -o "${log%.log}.o" 2>"$log"; then
    echo "ok $unit"
  else
    echo "failed $unit"
    cat "$log"
  fi
}

for stage in $stages; do
  case $stage in
  layers)
    if "$root/scripts/check-layers.sh"; then report layers 1 0; else report layers 0 1; fi
    ;;
  unit)
    if build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRK_BENCH=ON; then
      run_ctest unit "$root/build" -LE e2e
    else report unit 0 1; fi
    ;;
  tidy)
    if build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRK_BENCH=ON && "$root/scripts/tidy.sh" "$root/build"; then
      report tidy 1 0
    else report tidy 0 1; fi
    ;;
  sanitize)
    if build "$root/build-clang" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DZIRK_FUZZ=ON; then
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        run_ctest sanitize "$root/build-clang" -LE e2e
    else report sanitize 0 1; fi
    ;;
  tsan)
    # Only the tests of the layers with threads and signal handlers: the
    # directory scan's helpers (platform/dos, used by filelist's listing),
    # the handlers and the terminal's waits (platform/console), the readers
    # of the index of every area (bbs), the archive reader's load of its
    # library (archives).
    dir="$root/build-tsan"
    targets=(test_platform test_platform_dos test_platform_console test_filelist test_bbs test_archives)
    if cmake -S "$root" -B "$dir" -G Ninja -DZIRK_WERROR=$werror -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null &&
       cmake --build "$dir" -j"$jobs" --target "${targets[@]}"; then
      TSAN_OPTIONS=second_deadlock_stack=1 run_gtests tsan \
        "$dir/tests/platform/test_platform" "$dir/tests/platform/dos/test_platform_dos" \
        "$dir/tests/platform/console/test_platform_console" "$dir/tests/filelist/test_filelist" \
        "$dir/tests/bbs/test_bbs" "$dir/tests/archives/test_archives"
    else report tsan 0 1; fi
    ;;
  format)
    pass=0 fail=0
    while IFS= read -r -d '' file; do
      if clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1; then
        pass=$((pass + 1))
      else
        fail=$((fail + 1))
        echo "format: $file is not formatted (clang-format-14 -i $file)"
      fi
    done < <(find "$root/src" "$root/tests" "$root/fuzz" "$root/bench" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
      -not -path '*/corpus/*' -print0 | sort -z)
    report format "$pass" "$fail"
    ;;
  mingw)
    # Every layer above platform/, and platform/ but for its POSIX host (the
    # posix/ folders, the terminal console with its terminfo reader and the
    # locale character set), compiled for Windows, so that
    # none of it comes to need POSIX: what does belongs behind the platform's
    # interface. archives/ArchiveReader.cpp is left out: Debian has no
    # libarchive headers for mingw-w64.
    pass=0 fail=0
    out=$(mktemp -d)
    mapfile -d '' units < <(cd "$root/src" && find main.cpp screen core config archives filelist bbs external app platform \
      -name '*.cpp' -not -path '*/posix/*' -not -name 'Terminal*.cpp' -not -name Charset.cpp -not -name ArchiveReader.cpp -print0 | sort -z)
    mingw_flags=(-std=c++20 -Wall -Wextra -Wshadow -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -I"$root/src")
    [ "$werror" = ON ] && mingw_flags+=(-Werror)
    # The definitions CMake gives: the version from the project line.
    mingw_flags+=("-DZIRK_VERSION=\"$(sed -nE 's/^project\(zirk VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")\"")
    export -f mingw_unit
    printf '%s\0' "${units[@]}" | xargs -0 -P "$jobs" -I{} bash -c 'mingw_unit "$@"' _ "$root" "$out" {} \
      "${mingw_flags[@]}" >"$out/results"
    pass=$(grep -c '^ok ' "$out/results")
    fail=$(grep -c '^failed ' "$out/results")
    grep -v '^ok ' "$out/results"
    rm -rf "$out"
    report mingw "$pass" "$fail"
    ;;
  fuzz)
    pass=0 fail=0
    if build "$root/build-clang" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DZIRK_FUZZ=ON; then
      for seeds in "$root"/fuzz/corpus/*/; do
        name=$(basename "$seeds")
        bin=$(find "$root/build-clang/fuzz" -type f -name "$name" -perm -u+x | head -n 1)
        if [ -z "$bin" ]; then echo "fuzz: $name: no binary"; fail=$((fail + 1)); continue; fi
        work=$(mktemp -d)
        echo "fuzz: $name for ${fuzz_seconds}s"
        if "$bin" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=0 \
             -artifact_prefix="$work/" "$work" "$seeds" >"$work/log" 2>&1 &&
           "$bin" -runs=0 "$seeds" >>"$work/log" 2>&1; then
          pass=$((pass + 1))
        else
          fail=$((fail + 1))
          tail -n 40 "$work/log"
          for crash in "$work"/crash-* "$work"/timeout-* "$work"/leak-*; do
            [ -e "$crash" ] || continue
            cp "$crash" "$seeds/" && echo "fuzz: $name: kept $(basename "$crash") in its seed corpus"
          done
        fi
        rm -rf "$work"
      done
    else fail=1; fi
    report fuzz "$pass" "$fail"
    ;;
  e2e)
    if build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRK_BENCH=ON; then
      run_ctest e2e "$root/build" -L e2e
    else report e2e 0 1; fi
    ;;
  deb)
    # The Debian package, installed into this machine (as root): built with
    # Debian's build flags, checked with lintian, installed with dpkg,
    # started, removed again.
    pass=0 fail=0
    dir="$root/build-deb"
    if [ "$(id -u)" -ne 0 ]; then
      echo "deb: dpkg -i needs root"
      fail=1
    elif "$root/scripts/deps.sh" dpkg-dev lintian tmux &&
      export DEB_BUILD_MAINT_OPTIONS=hardening=+all &&
      cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZIRK_TESTS=OFF -DZIRK_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null &&
      cmake --build "$dir" -j"$jobs" && rm -f "$dir"/zirk_*.deb && (cd "$dir" && cpack -G DEB >/dev/null); then
      deb=$(ls "$dir"/zirk_*.deb)
      echo "deb: built $deb"
      pass=$((pass + 1))
      # What a package built outside Debian cannot have: the changelog of a
      # Debian upload.
      if lintian --fail-on error,warning --suppress-tags no-changelog "$deb"; then
        pass=$((pass + 1))
      else fail=$((fail + 1)); fi
      if dpkg -i "$deb" >/dev/null; then
        pass=$((pass + 1))
        if [ -x /usr/bin/zirk ] && [ -f /usr/share/man/man1/zirk.1.gz ] &&
          [ -f /usr/share/doc/zirk/README.md ] && [ -f /usr/share/doc/zirk/copyright ] &&
          [ -x /usr/share/doc/zirk/contrib/dosbox/dosbox.sh ] &&
          dpkg -V zirk; then
          pass=$((pass + 1))
        else echo "deb: installed files missing"; fail=$((fail + 1)); fi
        # The installed program runs and names its version.
        if /usr/bin/zirk --version; then pass=$((pass + 1)); else fail=$((fail + 1)); fi
        if dpkg -r zirk >/dev/null && [ ! -e /usr/bin/zirk ]; then pass=$((pass + 1)); else fail=$((fail + 1)); fi
      else fail=$((fail + 1)); fi
    else fail=$((fail + 1)); fi
    report deb "$pass" "$fail"
    ;;
  *) echo "unknown stage $stage"; report "$stage" 0 1 ;;
  esac
done

echo "total: $total_pass passed, $total_fail failed"
[ $total_fail -eq 0 ]
