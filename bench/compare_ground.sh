#!/usr/bin/env bash
# Antennas over ground against the NEC-2 peer (nec2c), the same antenna in both codes: a
# half-wave horizontal dipole at 0.1, 0.25, 0.5 and 1 wavelength over a perfect ground (GN 1),
# an average ground (13, 0.005 S/m) and sea water (81, 5 S/m) in the reflection-coefficient
# approximation (GN 0), and a quarter-wave vertical with four elevated radials. Prints a table
# of the input impedance, the largest gain of the deck's pattern cut and the elevation of that
# maximum from both codes, and whether each case keeps to R within 5 %, X within 5 ohms, gain
# within 0.3 dB and elevation within 1 degree.
#
# Two further tables weigh the peer's figures: for every finite ground the same deck with the
# peer's Sommerfeld-integral ground (GN 2), the exact half-space against which both codes'
# reflection-coefficient approximations can be judged; and for every lossless case (perfect
# ground) the peer's own power balance, the average power gain of its far field over the upper
# half-space (2 when the far field carries all the input power), and the resistance its far
# field implies (its input resistance times that balance over 2).
#
# Usage: bench/compare_ground.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
orbelix_install_missing "${ORBELIX_PACKAGES[@]}" nec2c
orbelix_build
OUT="$ORBELIX_BUILD/bench/ground"
mkdir -p "$OUT"
"$ORBELIX_BUILD/bench/ground_cases" "$OUT" >"$OUT/ours.txt"

# The peer's impedance (first source), the largest total gain of its pattern table and the
# elevation (90 - theta) of that maximum: the middle of the run of directions that print it
# (the table has two decimals, so a broad maximum prints the same over several degrees; a run
# from the zenith has its maximum there).
peer() {
  awk '
    /ANTENNA INPUT PARAMETERS/ { getline; getline; getline; r = $7; x = $8 }
    /RADIATION PATTERNS/ { table = 1; skip = 4; next }
    table && skip > 0 { --skip; next }
    table && NF >= 5 && $1 ~ /^[0-9.]+$/ {
      if (!seen || $5 > best) { best = $5; first = $1; last = $1; run = 1; seen = 1 }
      else if ($5 == best && run) last = $1
      else run = 0
      next }
    table && seen { table = 0 }
    END { printf "%.4f %.4f %.3f %.1f\n", r, x, best, first == 0 ? 90 : 90 - (first + last) / 2 }' "$1"
}

printf "| %-30s | %17s | %17s | %13s | %11s | %s |\n" case "R ours/nec2c" "X ours/nec2c" \
  "gain dBi" "elevation" "within"
printf "|%s|%s|%s|%s|%s|%s|\n" "$(printf -- '-%.0s' {1..32})" "$(printf -- '-%.0s' {1..19})" \
  "$(printf -- '-%.0s' {1..19})" "$(printf -- '-%.0s' {1..15})" "$(printf -- '-%.0s' {1..13})" "--------"
fails=0
while read -r name r x g e; do
  nec2c -i "$OUT/$name.nec" -o "$OUT/$name.out" >/dev/null 2>&1
  read -r pr px pg pe < <(peer "$OUT/$name.out")
  verdict=$(awk -v r="$r" -v x="$x" -v g="$g" -v e="$e" -v pr="$pr" -v px="$px" -v pg="$pg" -v pe="$pe" 'BEGIN {
    d = (r - pr) / pr; if (d < 0) d = -d
    dx = x - px; if (dx < 0) dx = -dx
    dg = g - pg; if (dg < 0) dg = -dg
    de = e - pe; if (de < 0) de = -de
    out = ""
    if (d > 0.05) out = out " R"
    if (dx > 5) out = out " X"
    if (dg > 0.3) out = out " gain"
    if (de > 1) out = out " elevation"
    print (out == "" ? "yes" : "no:" out) }')
  [ "$verdict" = yes ] || fails=$((fails + 1))
  printf "| %-30s | %7.2f / %7.2f | %7.2f / %7.2f | %5.2f / %5.2f | %4.0f / %4.0f | %s |\n" \
    "$name" "$r" "$pr" "$x" "$px" "$g" "$pg" "$e" "$pe" "$verdict"
done <"$OUT/ours.txt"
echo "R, X: input impedance (ohms); gain: largest power gain over elevations 0..90 degrees of the"
echo "deck's cut (phi 90 for the dipoles, 45 for the vertical); elevation of that maximum (degrees)."
echo "$fails case(s) outside R 5 %, X 5 ohms, gain 0.3 dB, elevation 1 degree."

echo
echo "Finite grounds against the peer's Sommerfeld-integral ground (GN 2, same deck):"
printf "| %-30s | %19s | %19s | %19s |\n" case "ours R, X" "nec2c GN 0 R, X" "nec2c GN 2 R, X"
printf "|%s|%s|%s|%s|\n" "$(printf -- '-%.0s' {1..32})" "$(printf -- '-%.0s' {1..21})" \
  "$(printf -- '-%.0s' {1..21})" "$(printf -- '-%.0s' {1..21})"
while read -r name r x g e; do
  grep -q '^GN 0 ' "$OUT/$name.nec" || continue
  sed 's/^GN 0 /GN 2 /' "$OUT/$name.nec" >"$OUT/$name.gn2.nec"
  nec2c -i "$OUT/$name.gn2.nec" -o "$OUT/$name.gn2.out" >/dev/null 2>&1
  read -r pr px _ _ < <(peer "$OUT/$name.out")
  read -r sr sx _ _ < <(peer "$OUT/$name.gn2.out")
  printf "| %-30s | %8.2f, %8.2f | %8.2f, %8.2f | %8.2f, %8.2f |\n" "$name" "$r" "$x" "$pr" "$px" "$sr" "$sx"
done <"$OUT/ours.txt"

echo
echo "The peer's power balance on the lossless cases (perfect ground):"
printf "| %-30s | %9s | %11s | %16s | %9s |\n" case "ours R" "nec2c R" "nec2c balance" "nec2c R x balance"
printf "|%s|%s|%s|%s|%s|\n" "$(printf -- '-%.0s' {1..32})" "$(printf -- '-%.0s' {1..11})" \
  "$(printf -- '-%.0s' {1..13})" "$(printf -- '-%.0s' {1..18})" "$(printf -- '-%.0s' {1..19})"
while read -r name r x g e; do
  grep -q '^GN 1' "$OUT/$name.nec" || continue
  sed 's/^RP .*/RP 0 19 73 1001 0 0 5 5/' "$OUT/$name.nec" >"$OUT/$name.avg.nec"
  nec2c -i "$OUT/$name.avg.nec" -o "$OUT/$name.avg.out" >/dev/null 2>&1
  read -r pr _ _ _ < <(peer "$OUT/$name.avg.out")
  average=$(awk '/AVERAGE POWER GAIN/ { print $4 }' "$OUT/$name.avg.out")
  awk -v n="$name" -v r="$r" -v pr="$pr" -v a="$average" 'BEGIN {
    printf "| %-30s | %9.2f | %11.2f | %16.4f | %17.2f |\n", n, r, pr, a / 2, pr * a / 2 }'
done <"$OUT/ours.txt"
echo "balance: the peer's far-field power over its input power (1 for a lossless antenna)."
