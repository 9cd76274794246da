#!/bin/sh
# Runs the benchmarks against an existing build directory (default: build).
set -eu
BUILD=${1:-build}
HERE=$(dirname "$0")
cmake --build "$BUILD" --target connection_bench scan_bench logging_bench -j "${JOBS:-4}" > /dev/null
"$BUILD/connection_bench" "${BENCH_ROUNDS:-7}" "${BENCH_REQUESTS:-2000}"
"$BUILD/scan_bench" "${BENCH_SCAN_ROUNDS:-5}"
"$BUILD/logging_bench" "${BENCH_LOG_SECONDS:-30}" "${BENCH_EXPORT_SAMPLES:-1000000}" \
  "${BENCH_EXPORT_RUNS:-3}"
PLOVARIN_HOST="$(cd "$BUILD" && pwd)/diagnostics-host" node "$HERE/scan_page_bench.mjs"
"$HERE/window_start.sh" "$BUILD"
node "$HERE/logger_view.mjs" "$BUILD" "${BENCH_VIEW_ROUNDS:-5}"
