#!/usr/bin/env bash
# Runs the libFuzzer targets of a PARVOK_FUZZ=ON build: each replays its seed
# corpus (fuzz/corpus/<name>/) and what earlier runs found, then fuzzes.
#
#   scripts/fuzz.sh [options] [name[:seconds] ...]     (default: every target)
#     --time S        fuzz each target S seconds (default 60)
#     --runs N        stop each target after N executions instead (-runs=N)
#     --jobs J        targets at once (default 1, at most 3)
#     --binary-dir D  where the *_fuzz programs are (default build-fuzz/fuzz)
#     --work D        corpora found and crash inputs (default <binary-dir>/work)
#     --fresh         start from the seeds alone (empties the found corpora)
#     --max-len L     longest input for every target (default: per target, below)
#     --timeout S     an input running longer is a hang (default 20; a run at
#                     low priority on a busy machine wants more, as this is
#                     wall time: a fuzzer given 2 % of a core takes 50 times longer)
#
# Prints one line per target: executions, corpus size and findings. Exits
# non-zero when a target found a crash, a hang, a leak or a sanitizer
# report; the input that did it lies in <work>/<name>/artifacts/. Each run's
# log stays in <work>/<name>/runs/ (and the last one in <work>/<name>/log);
# scripts/fuzz_tally.sh sums them.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=60 runs="" jobs=1 fresh=0 maxlen="" timeout=20
bindir="$root/build-fuzz/fuzz" work=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --binary-dir) bindir="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --max-len) maxlen="$2"; shift 2 ;;
    --timeout) timeout="$2"; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
work="${work:-$bindir/work}"
[ "$jobs" -gt 3 ] && jobs=3
if [ ${#targets[@]} -eq 0 ]; then
  for b in "$bindir"/*_fuzz; do [ -x "$b" ] && targets+=("$(basename "$b" _fuzz)"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $bindir (configure with CC=clang CXX=clang++ -DPARVOK_FUZZ=ON)" >&2
  exit 2
fi

# UBSan stops at its first report, so libFuzzer keeps the input; leaks are
# checked after every input that freed less than it took. Short allocation
# stacks and a small quarantine make each input several times cheaper; replay
# a found input with ASAN_OPTIONS unset for the full stacks. The allocator
# keeps the memory it has instead of handing free pages back to the system
# every few seconds: each hand-back flushed every core's page tables and the
# next inputs faulted the pages in again (a tenth of push_frame's CPU time).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:malloc_context_size=5:quarantine_size_mb=64:allocator_release_to_os_interval_ms=-1}"
# The targets' own leak list always applies, also where a caller (./test.sh)
# exported the tests' one; the caller's other leak settings stay.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# The longest input each target gets. Every structure a format has fits well
# inside these; a longer input only repeats parts (more notes in a page, more
# keys in a file, more ops in a Delta) and costs time per input for nothing
# new to reach.
#   settings_file  an INI file of a few dozen keys: 2 KB
#   media_header   the headers read (a WAV's chunks, a picture's header segments
#                  before its size) lie in the first few hundred bytes: 4 KB
#   the others     one frame, reply, message, attachment column or Delta, with
#                  room for a few records of each kind inside it: 4 KB
max_len_of() {
  if [ -n "$maxlen" ]; then echo "$maxlen"; return; fi
  case "$1" in
    settings_file) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local name="${1%%:*}" secs="$seconds"
  [[ "$1" == *:* ]] && secs="${1#*:}"
  local bin="$bindir/${name}_fuzz" dir="$work/$name"
  if [ ! -x "$bin" ]; then echo "$name: no program $bin"; return 2; fi
  [ "$fresh" = 1 ] && rm -rf "$dir/corpus"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/runs"
  local log
  log="$dir/runs/$(date -u +%Y%m%dT%H%M%S)-$$-$BASHPID.log"
  local limit=(-max_total_time="$secs")
  [ -n "$runs" ] && limit=(-runs="$runs")
  local seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  # The shell's own timer gives the run's CPU time (user + system), kept as
  # the log's last line for the tally.
  local TIMEFORMAT='cpu-seconds: %U %S'
  { time nice "$bin" "${limit[@]}" -timeout="$timeout" -rss_limit_mb=2560 -max_len="$(max_len_of "$name")" \
      -print_final_stats=1 -print_funcs=0 -artifact_prefix="$dir/artifacts/" "$dir/corpus" "${seeds[@]}" \
      >"$log" 2>&1; } 2>>"$log"
  local rc=$?
  cp "$log" "$dir/log"
  local execs corpus findings
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$')
  corpus=$(find "$dir/corpus" -type f | wc -l)
  # A slow unit is only noted (a busy machine makes those); crashes, leaks,
  # time-outs and running out of memory are findings.
  findings=$(find "$dir/artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$dir/artifacts" -type f -name 'slow-unit-*' | wc -l)
  echo "$name: ${execs:-?} executions, corpus $corpus, findings $findings, slow inputs $slow (exit $rc)"
  if [ $rc -ne 0 ]; then
    grep -m3 -E 'ERROR: |runtime error|property broken|SUMMARY' "$dir/log" | sed 's/^/  /'
    echo "  log: $dir/log"
  fi
  return $rc
}

failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$jobs" -le 1 ]; then
    run_one "$t" || failed=1
    continue
  fi
  run_one "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then wait -n || failed=1; running=$((running - 1)); fi
done
while [ $running -gt 0 ]; do wait -n || failed=1; running=$((running - 1)); done
exit $failed
