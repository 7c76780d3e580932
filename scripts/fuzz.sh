#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and fuzzes one of them.
#   scripts/fuzz.sh TARGET [SECONDS [PROCESSES]]
# TARGET: project_file, geometry_text, torvalen, simulate, project_simulate or nec_deck (see
# tests/fuzz/README.md).
# The working corpus lives in build-fuzz/corpus/TARGET, seeded from tests/fuzz/corpus/TARGET;
# findings go to build-fuzz/findings/TARGET/. PROCESSES fuzz the same corpus side by side.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
target="${1:?usage: scripts/fuzz.sh TARGET [SECONDS [PROCESSES]]}"
seconds="${2:-600}"
processes="${3:-2}"
orbelix_install_missing "${ORBELIX_PACKAGES[@]}"
dir="$ORBELIX_ROOT/build-fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$ORBELIX_ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DORBELIX_BUILD_GUI=OFF -DORBELIX_FUZZ=ON
fi
cmake --build "$dir" --parallel "$(nproc)" --target "fuzz_$target"
mkdir -p "$dir/corpus/$target" "$dir/findings/$target"
cp -n "$ORBELIX_ROOT/tests/fuzz/corpus/$target/"* "$dir/corpus/$target/"
options=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$dir/findings/$target/")
case "$target" in
  project_file) options+=(-max_len=20000) ;;
  geometry_text | simulate) options+=(-max_len=4096 -dict="$ORBELIX_ROOT/tests/fuzz/geometry_text.dict") ;;
  nec_deck) options+=(-max_len=4096 -dict="$ORBELIX_ROOT/tests/fuzz/nec_deck.dict") ;;
  *) options+=(-max_len=4096) ;;
esac
# One thread per process: the parallel processes are the fuzzer's own.
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 ORBELIX_THREADS=1
pids=()
for ((i = 1; i <= processes; ++i)); do
  "$dir/tests/fuzz/fuzz_$target" "${options[@]}" "$dir/corpus/$target" >"$dir/findings/$target/log$i.txt" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
tail -n 12 "$dir/findings/$target/log1.txt"
exit "$status"
