#!/bin/sh
# Start of the desktop window against a bare WebKitGTK window under a virtual X server.
#   bench/window_start.sh BUILD_DIR
set -eu
BUILD=${1:-build}
cmake --build "$BUILD" --target window_start_bench -j "${JOBS:-4}" > /dev/null
exec xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$BUILD/window_start_bench" "$BUILD/plovarin-diagnostics" "$BUILD/bare_window" \
  "${BENCH_WINDOW_ROUNDS:-5}" "${BENCH_WINDOW_IDLE:-4}"
