#!/usr/bin/env bash
# Lumaset's one entry point for developers and CI; ./dev.sh --help says what it does.
set -euo pipefail
cd "$(dirname "$0")"

# libclang-rt-14-dev: libFuzzer and the sanitizers of clang 14, only recommended by clang itself
NATIVE_PACKAGES=(g++ clang libclang-rt-14-dev cmake ninja-build libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev zlib1g-dev librsvg2-bin)
# The page of a run in a real browser (tests/browser/): Chromium, headless, driven by its driver
# through Selenium for Debian's own python3.
BROWSER_PACKAGES=(chromium chromium-driver python3-selenium)
NATIVE_PACKAGES+=("${BROWSER_PACKAGES[@]}")
WINDOWS_PACKAGES=(googletest g++-mingw-w64-i686 wine wine32:i386)
# LUMASET_JOBS caps the parallel jobs of every build and test run, on a machine shared with others.
JOBS=${LUMASET_JOBS:-$(nproc 2>/dev/null || echo 2)}

say() { printf '\n== %s\n' "$*"; }

usage() {
  cat <<'EOF_USAGE'
usage: ./dev.sh COMMAND [options]
  test                     install what is missing, build every configuration and run every test,
                           the bounded fuzz runs among them
  demo [simulator options] install what is missing, build natively and run the simulator's demo
                           (./dev.sh demo --help prints the simulator's help, building nothing)
  bundle                   what test does, then pack the release bundle
                           build/windows/lumaset-<version>.zip
  bench [benchmark options]
                           install what is missing, run the benchmarks natively (options go to
                           lumaset-bench) and under Wine
  help, -h, --help         print this and exit
On a fresh Debian 12 machine run it as root: missing Debian packages are installed with apt-get.
LUMASET_JOBS=N runs at most N jobs at once (default: one per processor).
EOF_USAGE
}

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  say "installing ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then dpkg --add-architecture i386; fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure NAME [cmake options...]; then build NAME. Every tree dev.sh configures, and so CI,
# treats warnings as errors.
configure() {
  local name=$1; shift
  cmake -S . -B "build/$name" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
}
build() {
  say "building $1"
  cmake --build "build/$1" -j "$JOBS"
}
run_tests() {
  local name=$1; shift
  say "tests: $name"
  (cd "build/$name" && ctest --output-on-failure -j "$JOBS" "$@")
}

native_tests() {
  configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo
  build native
  run_tests native
}

# The native build once more with clang, to keep the code free of what only clang warns about.
clang_tests() {
  configure clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
  build clang
  run_tests clang
}

sanitizer_tests() {
  configure tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMASET_SANITIZE=-fsanitize=thread
  build tsan
  TSAN_OPTIONS="halt_on_error=1" run_tests tsan
  configure asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DLUMASET_SANITIZE=-fsanitize=address,undefined;-fno-sanitize-recover=undefined"
  build asan
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests asan
}

# The fuzzers (fuzz/), built with clang and libFuzzer under AddressSanitizer and UBSan in a tree of
# their own: each replays its kept cases, then fuzzes for a bounded time (LUMASET_FUZZ_SECONDS).
fuzz_tests() {
  configure fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DLUMASET_FUZZ=ON -DBUILD_TESTING=OFF \
    -DLUMASET_FUZZ_SECONDS="${LUMASET_FUZZ_SECONDS:-20}"
  build fuzz
  run_tests fuzz -L fuzz
}

configure_windows() {
  # The native simulator, built first, is what the fake host's traces are compared with.
  configure windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DLUMASET_SIM="$PWD/build/native/tools/lumaset-sim"
}

start_wine() {
  export WINEARCH=win32 WINEDEBUG=-all WINEPREFIX="$PWD/build/windows/wineprefix"
  if [ ! -d "$WINEPREFIX" ]; then
    say "creating the Wine prefix"
    wineboot -i >/dev/null 2>&1
  fi
  # The null display driver: windows without a display, so that the fake host has a game's window
  # that can be in front (lumaset-takes presses keys only then).
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # A persistent server makes each test program start in milliseconds; replace whatever server
  # wineboot left running.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # Start Wine's background services now, away from CTest: started by a test program they would
  # inherit its output pipe and keep CTest waiting for the end of output forever.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # So is the desktop's process, which the first window (the fake host's, a probe's) would start.
  wine explorer.exe /desktop </dev/null >/dev/null 2>&1 &
}

windows_tests() {
  configure_windows
  build windows
  start_wine
  run_tests windows
}

all_tests() {
  ensure_packages "${NATIVE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
  native_tests
  clang_tests
  sanitizer_tests
  fuzz_tests
  windows_tests
  say "all tests passed"
}

# What the system costs the host, each figure beside its floor or goal: natively with Google
# Benchmark (options go to lumaset-bench), then under Wine with the real Win32 services and the
# fake host. Every figure runs; a missed goal makes the command fail at the end.
benchmarks() {
  local missed_native=0
  configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo
  build native
  say "lumaset-bench (native)"
  build/native/bench/lumaset-bench "$@" || missed_native=1
  say "the page of an hour of random chords, scrubbed in Chromium"
  cmake -DSEED=7 -DMINUTES=60 -DOUT=build/native/bench_page/hour -DSCENARIO_ONLY=1 -P e2e/random_chords.cmake
  local page_options=() option
  for option in "$@"; do [ "$option" = --report-only ] && page_options=(--report-only); done
  /usr/bin/python3 tests/browser/page_bench.py --sim build/native/tools/lumaset-sim \
    --scenario build/native/bench_page/hour.scn --out build/native/bench_page "${page_options[@]}" || missed_native=1
  say "the simulator's speed and memory (native)"
  cmake -DSIM=build/native/tools/lumaset-sim -DGOALS=build/native/bench/lumaset-sim-goals \
    -DOUT=build/native/bench_sim -P bench/sim_goals.cmake || missed_native=1
  # One command natively, beside which lumaset-timing sets the same command under Wine.
  local native_command
  native_command=$(build/native/bench/lumaset-timing --issue-command-only)
  configure_windows
  say "building windows (lumaset-timing, lumaset-host, lumaset-takes, lumaset-wine-probe)"
  cmake --build build/windows -j "$JOBS" --target lumaset-timing lumaset-host lumaset-takes lumaset-wine-probe
  start_wine
  say "lumaset-timing (under Wine)"
  local missed=${missed_native:-0}
  wine build/windows/lumaset-timing.exe --native-command "$native_command" || missed=1
  say "the fake host's longest step (under Wine)"
  cmake -DHOST=build/windows/lumaset-host.exe -DOUT=build/windows/bench_random_chords \
    -P bench/host_step_goal.cmake || missed=1
  say "lumaset-takes' release latency, 15 busy loops running (under Wine)"
  cmake -DPROBE=build/windows/e2e/lumaset-wine-probe.exe -DTAKES=build/windows/lumaset-takes.exe \
    -DOUT=build/windows/bench_takes_latency -P bench/takes_latency.cmake || missed=1
  [ "$missed" -eq 0 ] || { echo "a goal was missed" >&2; exit 1; }
}

case "${1:-}" in
  test)
    all_tests
    ;;
  bundle)
    # The bundle holds the very DLL the end-to-end tests have just loaded.
    all_tests
    say "packing the release bundle"
    cmake --build build/windows --target package
    ;;
  demo)
    # The simulator's help is committed beside it (a test holds it to the program's own), so it
    # prints on a fresh clone without a build.
    for option in "${@:2}"; do
      case "$option" in -h | --help) cat tools/lumaset-sim-help.txt; exit 0 ;; esac
    done
    ensure_packages "${NATIVE_PACKAGES[@]}"
    configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo
    build native
    shift
    build/native/tools/lumaset-sim "$@"
    ;;
  bench)
    ensure_packages "${NATIVE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    shift
    benchmarks "$@"
    ;;
  help | -h | --help)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
