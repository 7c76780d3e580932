#!/usr/bin/env bash
# Runs our batch runner and xnec2c (Debian's GTK build of the NEC-2 code, with its LU
# factorisation through LAPACKE on the machine's OpenBLAS) on the same structures, and prints a
# table: our time per stage and our total against xnec2c's time per frequency, and their ratio.
#
# Usage: bench/compare_xnec2c.sh [N ...]          (default: 1000 2000 4000)
#   REPEAT=k      our runs per measurement, the median is kept (default 3)
#   PREFIX="taskset -c 0,1"   to run both programs on two cores
#   KINDS="wire array spiral"  the structures (default all three, as compare_peer.sh)
#   XJOBS=j       xnec2c's -j (processes computing frequencies side by side; default 1, so
#                 one frequency at a time has all the cores for its library threads)
#   XTIMEOUT=s    seconds before an xnec2c run counts as hung (default 1800)
#
# xnec2c has no plain batch run: with -b it still starts its window (here on a virtual X
# server) and runs the frequency loop only when its configuration has the frequency-plots
# window open with a graph selected, and it computes a frequency at a time over the deck's FR
# card, which must have two frequencies or more. Its configuration (~/.xnec2c/xnec2c.conf) is
# therefore written into a HOME of its own under the build directory: frequency plots open
# with the VSWR graph, and math library 5, "Selected LAPACK+BLAS" (liblapacke.so.3, whose
# zgetrf is the LAPACK that the liblapack.so.3 alternative names: OpenBLAS's on Debian).
# Debian's libopenblas.so.0 has no LAPACKE symbols, so xnec2c's own OpenBLAS entries fail to
# bind LAPACKE_zgetrf; without liblapacke it falls back to its built-in Gaussian elimination.
# The script checks which library timed each frequency.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
orbelix_install_missing "${ORBELIX_PACKAGES[@]}" "${ORBELIX_XNEC2C_PACKAGES[@]}" time
orbelix_build
OUT="$ORBELIX_BUILD/bench"
mkdir -p "$OUT"
REPEAT="${REPEAT:-3}"
PREFIX="${PREFIX:-}"
XJOBS="${XJOBS:-1}"
XTIMEOUT="${XTIMEOUT:-1800}"
KINDS="${KINDS:-wire array spiral}"
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(1000 2000 4000)
echo "load before: $(uptime)"

XHOME="$OUT/xnec2c-home"
mkdir -p "$XHOME/.xnec2c"
# xnec2c 4.4.12's configuration file: its defaults except the frequency-plots window (open,
# VSWR graph), the math libraries (5 for the window and for batch runs) and no quit dialog.
cat >"$XHOME/.xnec2c/xnec2c.conf" <<'EOF'
# Xnec2c configuration file
#
# Application Vesrsion
xnec2c 4.4.12
# Current Working Directory
/root/
# Main Window Size, in pixels
600,400
# Main Window Position (root x and y)
50,50
# Main Window Currents toggle button state
0
# Main Window Charges toggle button state
0
# Main Window Polarization menu total state
0
# Main Window Polarization menu horizontal state
0
# Main Window Polarization menu vertical state
0
# Main Window Polarization menu right hand state
0
# Main Window Polarization menu left hand state
0
# Main Window Frequency loop start state
1
# Main Window Rotate spinbutton state
45
# Main Window Incline spinbutton state
45
# Main Window Zoom spinbutton state
100
# Radiation Pattern Window Size, in pixels
0,0
# Radiation Pattern Window Position (root x and y)
0,0
# Radiation Pattern Window Gain toggle button state
0
# Radiation Pattern Window EH toggle button state
0
# Radiation Pattern Window Menu E-field state
1
# Radiation Pattern Window Menu H-field state
1
# Radiation Pattern Window Menu Poynting vector state
0
# Radiation Pattern Window Zoom spinbutton state
100
# Frequency Plots Window Size, in pixels
600,400
# Frequency Plots Window Position (root x and y)
10,10
# Frequency Plots Window Max Gain toggle button state
0
# Frequency Plots Window Gain Direction toggle button state
0
# Frequency Plots Window Viewer Direction Gain toggle button state
0
# Frequency Plots Window VSWR toggle button state
1
# Frequency Plots Window Z-real/Z-imag toggle button state
0
# Frequency Plots Window Z-mag/Z-phase toggle button state
0
# Frequency Plots Window Smith toggle button state
0
# Frequency Plots Window Net Gain checkbutton state
0
# Frequency Plots Window Min/Max checkbutton state
0
# NEC2 Editor Window Size, in pixels
0,0
# NEC2 Editor Window Position (root x and y)
0,0
# Structure Projection Center x and y Offset
0.000000,0.000000
# Rdpattern Projection Center x and y Offset
0.000000,0.000000
# Enable Confirm Quit Dialog
0
# Selected Mathlib
5
# Selected Batch Mathlib
5
# Selected Mathlib Benchmarks
000000000000
# Selected fmhz_save Frequency
0.000000
# Frequency Plots Show S11 checkbutton state
0
# Frequency Plots Show Clamp VSWR checkbutton state
1
# Radiation Plots Gain Style
0
# Round X Axis
0
# Optimizer Write CSV
0
# Optimizer Write S1P
0
# Optimizer Write S2P Max Gain
0
# Optimizer Write S2P Viewer Gain
0
EOF

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

printf "%-7s %6s | %8s %8s %8s %8s | %10s %10s %8s | %7s | %7s %7s\n" structure N \
  "fill s" "solve s" "patt s" "total s" "xnec2c s/f" "loop s" "library" ratio "run s" "per run"
for kind in $KINDS; do
  for n in "${sizes[@]}"; do
    base="$OUT/xnec2c-$kind-$n"
    "$ORBELIX_BUILD/bench/make_structure" "$kind" "$n" "$base.orbx" "$base.nec"
    fills=(); solves=(); patts=(); totals=(); runs=()
    for ((r = 0; r < REPEAT; ++r)); do
      wall=$(wall_seconds $PREFIX "$ORBELIX_BUILD/cli/orbelix-batch" "$base.orbx" \
        2>"$base.log") || { echo "$kind $n: our run failed: $(tail -1 "$base.log")"; continue 2; }
      fills+=("$(stage_ms "$base.log" SGANT)")
      solves+=("$(stage_ms "$base.log" GANT1)")
      patts+=("$(stage_ms "$base.log" PATTERNS)")
      totals+=("$wall")
      runs+=("$(run_seconds "$base.log")")
    done
    fill=$(printf "%s\n" "${fills[@]}" | median); solve=$(printf "%s\n" "${solves[@]}" | median)
    patt=$(printf "%s\n" "${patts[@]}" | median); total=$(printf "%s\n" "${totals[@]}" | median)
    run=$(printf "%s\n" "${runs[@]}" | median)
    # The same deck over two frequencies, 1 MHz apart.
    awk '/^FR / { $3 = 2; $7 = 1 } { print }' "$base.nec" >"$base.x.nec"
    status=0
    (cd "$OUT" && HOME="$XHOME" timeout "$XTIMEOUT" xvfb-run -a $PREFIX xnec2c -b -vv -j "$XJOBS" \
      -i "$base.x.nec" >/dev/null 2>"$base.x.log") || status=$?
    # "[info] 300.000000 MHz: 1.218435 seconds. (Selected LAPACK+BLAS)", colours removed.
    sed 's/\x1b\[[0-9;]*m//g' "$base.x.log" >"$base.x.txt"
    perFreq=$(awk '/ MHz: .* seconds\./ { for (i = 1; i <= NF; ++i) if ($i == "seconds.") { s += $(i - 1); ++k } }
                   END { if (k) printf "%.3f", s / k }' "$base.x.txt")
    loop=$(awk '/Frequency loop elapsed time:/ { for (i = 1; i <= NF; ++i) if ($i == "seconds.") printf "%.3f", $(i - 1) }' "$base.x.txt")
    library=$(awk -F'[()]' '/ MHz: .* seconds\./ { print $2; exit }' "$base.x.txt")
    if [ -z "$perFreq" ]; then
      reason="no frequency timed (exit status $status$([ "$status" -eq 124 ] && echo ", timed out after ${XTIMEOUT} s"))"
      awk -v k="$kind" -v n="$n" -v f="$fill" -v s="$solve" -v p="$patt" -v t="$total" -v why="$reason" 'BEGIN {
        printf "%-7s %6d | %8.3f %8.3f %8.3f %8.3f | xnec2c: %s\n", k, n, f / 1000, s / 1000, p / 1000, t, why }'
      continue
    fi
    [ "$library" = "Selected LAPACK+BLAS" ] || echo "note: xnec2c timed $kind $n with \"$library\", not its LAPACK+BLAS library"
    awk -v k="$kind" -v n="$n" -v f="$fill" -v s="$solve" -v p="$patt" -v t="$total" -v x="$perFreq" \
        -v loop="$loop" -v lib="$library" -v run="$run" 'BEGIN {
      lib = lib == "Selected LAPACK+BLAS" ? "lapacke" : (lib ~ /Gaussian/ ? "native" : "other")
      printf "%-7s %6d | %8.3f %8.3f %8.3f %8.3f | %10.3f %10.3f %8s | %7.1f | %7.3f %7.1f\n", k, n, f / 1000, s / 1000, p / 1000, t, x, loop, lib, (t > 0 ? x / t : 0), run, (run > 0 ? x / run : 0) }'
  done
done
echo "load after: $(uptime)"
echo "ours: wall-clock medians of whole processes (fill = SGANT, solve = GANT1, patt = PATTERNS); run s: the"
echo "simulation alone (the log's total time, without the process's start, the file's reading and the exit),"
echo "like xnec2c's own time per frequency, which leaves out its start and the deck's reading;"
echo "xnec2c: its own time per frequency (mean of the two) and its frequency loop; library lapacke = LAPACKE's"
echo "zgetrf on the system LAPACK (OpenBLAS), native = its own Gaussian elimination; ratio = xnec2c per frequency / our total,"
echo "per run = xnec2c per frequency / our run s."
