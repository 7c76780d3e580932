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

# Seconds of the simulation itself in a run log (its "Total time: hh:mm:ss.mmm" line): the run
# from its start to its end, without the process's start, the project's reading and the exit.
run_seconds() {
  awk -F'Total time: ' 'NF > 1 { split($2, a, /[:.]/); printf "%.3f\n", (a[1] * 60 + a[2]) * 60 + a[3] + a[4] / 1000 }' "$1"
}

# Runs a command, its standard output dropped, and prints its wall-clock seconds to the
# millisecond (its standard error stays the caller's).
wall_seconds() {
  local t0 t1 status=0
  t0=$(date +%s%N)
  "$@" >/dev/null || status=$?
  t1=$(date +%s%N)
  awk -v d="$((t1 - t0))" 'BEGIN { printf "%.3f\n", d / 1e9 }'
  return $status
}
