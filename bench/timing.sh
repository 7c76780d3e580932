# Shell helpers of the comparison benchmarks (sourced): the median of numbers on standard input,
# and a stage's milliseconds in a run log.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Milliseconds between "X started." and "X finished." in a run log.
stage_ms() {
  awk -v stage="$2" '
    function ms(t,  a) { split(t, a, /[:.]/); return ((a[1] * 60 + a[2]) * 60 + a[3]) * 1000 + a[4] }
    $2 == stage " started."  { s = ms($1) }
    $2 == stage " finished." { print ms($1) - s }' FS=': ' "$1"
}
