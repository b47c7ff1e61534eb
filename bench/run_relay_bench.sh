#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks, the program and the headless relay (Release),
# and the Windows program (Release, x86_64, in DIR-windows) that runs under Wine as
# "program-windows", and runs them: each relay's CPU while idle for 10 s, the relay benchmark (the
# quick set of sizes and rates, or all of them with --full), the bursts and overloads with the
# minimal relay at several receive buffer sizes beside, the top-rate run (the highest rate each
# relay delivers 99.9 % of, 5 s a rate), and the loop's micro-costs. Writes
# bench/results/relay.csv, relay.md, relay.png, bursts.csv, bursts.md, top_rate.csv, top_rate.md
# and loop.txt.
#   bench/run_relay_bench.sh [--build-dir DIR] [--full] [--repeat N] [--no-windows]
#                            [other qv_relay_bench options]
# The other options apply to the paced run; --repeat and the variants (a build of another commit
# run beside the others: --engine-variant, --program-variant, --program-variant-noa11y NAME=PATH,
# and the Windows program)
# to the bursts as well.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$root/build-bench"
args=()
both=(--repeat 5)
windows=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build="$2"; shift 2 ;;
    --no-windows) windows=0; shift ;;
    --repeat|--engine-variant|--program-variant|--program-variant-noa11y)
      both+=("$1" "$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
results="$here/results"
mkdir -p "$results"

source "$root/scripts/deps.sh"
# xdotool drives the program with its accessibility bridge off; perf serves --perf and --profile.
windows_packages=()
[ $windows -eq 0 ] || windows_packages=("${QV_WINDOWS_PACKAGES[@]}")
qv_install_deps python3-matplotlib ser2net xdotool linux-perf "${windows_packages[@]}"

# The benchmarks are built with the tests' support code.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=ON -DQV_BENCH=ON
cmake --build "$build" --target qv_relay_bench qv_loop_bench
if [ $windows -eq 1 ]; then
  cmake -S "$root" -B "$build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake"
  cmake --build "$build-windows" --target Quorvellin
  both+=(--windows-program "program-windows=$build-windows/shell/Quorvellin.exe")
fi

"$build/bench/qv_relay_bench" --csv "$results/relay.csv" --idle-seconds 10 "${both[@]}" "${args[@]}" \
  > "$results/relay.md"
cat "$results/relay.md"

"$build/bench/qv_relay_bench" --bursts --minimal-buffers 1,4,8,16 "${both[@]}" \
  --csv "$results/bursts.csv" > "$results/bursts.md"
cat "$results/bursts.md"

"$build/bench/qv_relay_bench" --top-rate --relays relay,relay-spin1000,minimal,floor,socat,ser2net \
  --csv "$results/top_rate.csv" > "$results/top_rate.md"
cat "$results/top_rate.md"

"$build/bench/qv_loop_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true > "$results/loop.txt"
cat "$results/loop.txt"

# Debian's python3-matplotlib installs for /usr/bin/python3, which a python3 earlier in PATH may
# not see.
/usr/bin/python3 "$here/plot_relay.py" "$results/relay.csv" "$results/relay.png"
echo "plot: $results/relay.png"
