#!/usr/bin/env bash
# Times the batch run stage by stage on generated structures of N segments.
# Usage: bench/run_stages.sh [N ...]   (default: 250 500 1000 2000)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
orbelix_install_missing "${ORBELIX_PACKAGES[@]}"
orbelix_build
OUT="$ORBELIX_BUILD/bench"
mkdir -p "$OUT"
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(250 500 1000 2000)

# Stage durations from the time stamps of the log ("%H:%M:%S.%l: X started." / "X finished.").
stage_table() {
  awk -v label="$1" '
    function ms(t,  a) { split(t, a, /[:.]/); return ((a[1] * 60 + a[2]) * 60 + a[3]) * 1000 + a[4] }
    / started\.$/  { start[$2] = ms($1) }
    / finished\.$/ { d[$2] = ms($1) - start[$2] }
    /Total time:/  { total = $4 }
    END { printf "%-24s %8d %8d %8d %8d %8d   %s\n", label, d["SEG"], d["SORT"], d["SGANT"], d["GANT1"], d["PATTERNS"], total }
  ' FS=': | '
}

printf "%-24s %8s %8s %8s %8s %8s   %s\n" "structure" "SEG ms" "SORT ms" "SGANT ms" "GANT1 ms" "PATT ms" "total"
for kind in wire array; do
  for n in "${sizes[@]}"; do
    file="$OUT/$kind-$n.orbx"
    "$ORBELIX_BUILD/bench/make_structure" "$kind" "$n" "$file"
    "$ORBELIX_BUILD/cli/orbelix-batch" "$file" >/dev/null 2>"$OUT/$kind-$n.log" || {
      echo "$kind $n: run failed:"; tail -2 "$OUT/$kind-$n.log"; continue; }
    stage_table "$kind N=$n" <"$OUT/$kind-$n.log"
  done
done
