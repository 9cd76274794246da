#!/usr/bin/env bash
# Builds the answer-parser fuzz target with clang++ (libFuzzer, ASan, UBSan) and runs it.
# Usage: fuzz/run.sh [seconds]   (default 60)
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/fuzz/out
mkdir -p "$out/corpus"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$root/fuzz/answer_parser_fuzz.cpp" "$root"/src/modbus/*.cpp \
  -o "$out/answer_parser_fuzz"

# Found inputs go to out/corpus; the committed seeds are read only.
exec "$out/answer_parser_fuzz" -max_total_time="$seconds" -max_len=600 -timeout=10 \
  -print_final_stats=1 "$out/corpus" "$root/fuzz/seeds"
