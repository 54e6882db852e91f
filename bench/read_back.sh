#!/bin/bash
# What reading a long run's records back costs beside playing it: a run of the default round
# robin played at all threads, then merged (summary only, and with records, PGN and JSON
# written, new and over the same files) and resumed once finished, beside `cat` of its
# records; and the run played without files, into new files and over the same files at 1
# and at all threads. Every figure is the median of REPEATS, in seconds, measured in turns;
# the page cache is written out (sync) before each.
#
# Usage: bench/read_back.sh MILL_ARENA [MATCHES [REPEATS [SMALL_MATCHES]]]
#   MATCHES per pairing of the long run (default 100000: 3,000,000 games); SMALL_MATCHES per
#   pairing of the runs into files (default 60000: 1,800,000 games).
# The files go to a folder under $TMPDIR, which should be on the machine's disk.
set -euo pipefail
program=$1
matches=${2:-100000}
repeats=${3:-3}
small=${4:-60000}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

declare -A times
timed() {
  local name=$1
  shift
  sync
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  times[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') "
}
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

"$program" --seed 5 --matches "$matches" --records run.jsonl >/dev/null
for ((r = 0; r < repeats; r++)); do
  timed "play at $cores threads" "$program" --seed 5 --matches "$matches"
  timed "cat of the records" cat run.jsonl
  timed "merge, summary only" "$program" merge run.jsonl
  rm -f m.jsonl m.pgn m.json
  timed "merge into new files" "$program" merge run.jsonl --records m.jsonl --pgn m.pgn --json m.json
  timed "merge over the same files" "$program" merge run.jsonl --records m.jsonl --pgn m.pgn \
    --json m.json
  cp run.jsonl resumed.jsonl
  timed "resume of the finished run" "$program" --resume resumed.jsonl
  for threads in 1 "$cores"; do
    rm -f w.jsonl w.pgn
    timed "$threads threads, no files" "$program" --seed 9 --matches "$small" --threads "$threads"
    timed "$threads threads, new files" "$program" --seed 9 --matches "$small" --threads "$threads" \
      --records w.jsonl --pgn w.pgn
    timed "$threads threads, over the files" "$program" --seed 9 --matches "$small" \
      --threads "$threads" --records w.jsonl --pgn w.pgn
  done
done
for name in "${!times[@]}"; do
  printf '%-34s %s s   (%s)\n' "$name" "$(median "${times[$name]}")" "${times[$name]% }"
done | sort
