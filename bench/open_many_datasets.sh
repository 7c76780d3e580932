#!/usr/bin/env bash
# Times opening project files of many datasets with the reader the open command uses.
# Usage: bench/open_many_datasets.sh [N ...]   (default: 1000 10000)
# SIMULATED=1 makes every tenth dataset a simulated one (results saved with it).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
orbelix_install_missing "${ORBELIX_PACKAGES[@]}"
orbelix_build
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(1000 10000)
for n in "${sizes[@]}"; do
  if [ "${SIMULATED:-0}" = 1 ]; then
    "$ORBELIX_BUILD/bench/open_project" "$n" "${REPEAT:-3}" simulated
  else
    "$ORBELIX_BUILD/bench/open_project" "$n" "${REPEAT:-3}"
  fi
done
