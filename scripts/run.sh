#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on its default dipole.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
orbelix_install_missing "${ORBELIX_PACKAGES[@]}"
orbelix_build
if [ -x "$ORBELIX_BUILD/gui/orbelix" ]; then
  exec "$ORBELIX_BUILD/gui/orbelix" "$@"
fi
exec "$ORBELIX_BUILD/cli/orbelix-batch" "$@"
