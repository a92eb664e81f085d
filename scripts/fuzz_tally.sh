#!/usr/bin/env bash
# Sums the runs scripts/fuzz.sh kept, per target: executions (a run's final
# count, or for a run still going or stopped by hand its last "#N" status
# line), CPU time of the finished runs, and findings (crash, hang, leak or
# sanitizer inputs in artifacts/; slow inputs are only noted).
#
#   scripts/fuzz_tally.sh [work dir]     (default build-fuzz/fuzz/work)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build-fuzz/fuzz/work}"
printf '%-20s %12s %6s %10s %9s %s\n' target executions runs cpu-min findings note
for dir in "$work"/*/; do
  name=$(basename "$dir")
  [ -d "$dir/runs" ] || continue
  total=0 cpu=0 count=0 going=0
  for log in "$dir"/runs/*.log; do
    [ -f "$log" ] || continue
    count=$((count + 1))
    n=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    if [ -z "$n" ]; then
      n=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
      going=$((going + 1))
    fi
    total=$((total + ${n:-0}))
    t=$(sed -n 's/^cpu-seconds: \([0-9.]*\) \([0-9.]*\)$/\1 \2/p' "$log" | tail -1)
    [ -n "$t" ] && cpu=$(awk -v a="$cpu" -v t="$t" 'BEGIN { split(t, p, " "); printf "%.1f", a + p[1] + p[2] }')
  done
  findings=$(find "$dir/artifacts" -type f ! -name 'slow-unit-*' 2>/dev/null | wc -l)
  note=""
  [ "$going" -gt 0 ] && note="$going run(s) unfinished: counted to their last status line, CPU not counted"
  printf '%-20s %12d %6d %10.1f %9d %s\n' "$name" "$total" "$count" "$(awk -v c="$cpu" 'BEGIN { print c / 60 }')" \
    "$findings" "$note"
done
