#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (GUI tests on a virtual X server).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
orbelix_install_missing "${ORBELIX_PACKAGES[@]}"
orbelix_ensure_test_locale
# Warnings are errors here, so what lands builds cleanly.
orbelix_build -DORBELIX_WERROR=ON
cd "$ORBELIX_BUILD"
export LANG=C.UTF-8
xvfb-run -a -s '-screen 0 1280x1024x24' \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 1200

# The core tests and the fuzz corpus replay once more under the sanitizers: any report of a
# memory error, a leak or undefined behaviour fails its test.
orbelix_build_sanitized
cd "$ORBELIX_SANITIZE_BUILD"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel "$(nproc)" --timeout 1200
