#!/bin/bash
# What a live page costs a run: the default round robin without --serve, with --serve and no
# page open, and with ten pages following it (ten streams of its events, read as fast as
# they come), interleaved and repeated; the median games per second of each, and each
# against the run without a page.
#
# Usage: bench/serve_cost.sh MILL_ARENA [REPEATS [MATCHES [PAGES [THREADS]]]]
#   THREADS: the run's worker threads (default: one per core); fewer measure more steadily
#   on a machine that is doing other work too.
set -euo pipefail
program=$1
repeats=${2:-5}
matches=${3:-100000}
pages=${4:-10}
threads=()
if [ -n "${5:-}" ]; then threads=(--threads "$5"); fi
# Games of one match of each pairing of the default round robin (15 pairings).
games=$((matches * 2 * 15))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
rate() { awk -v g="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.0f", g / (b - a) }'; }

# run MODE: one run, its games per second.
run() {
  local mode=$1 serve=() start pid url="" readers=()
  if [ "$mode" != plain ]; then serve=(--serve 0); fi
  start=$(now)
  "$program" --seed 7 --matches "$matches" "${threads[@]}" "${serve[@]}" >/dev/null \
    2>"$work/err" &
  pid=$!
  if [ "$mode" = pages ]; then
    while [ -z "$url" ]; do
      url=$(grep -o 'http://[^ ]*' "$work/err" || true)
    done
    for ((i = 0; i < pages; ++i)); do
      curl -sN "${url}events" >/dev/null &
      readers+=($!)
    done
  fi
  wait "$pid"
  local end
  end=$(now)
  if [ ${#readers[@]} -gt 0 ]; then wait "${readers[@]}" || true; fi
  rate "$games" "$start" "$end"
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A samples
for ((r = 0; r < repeats; ++r)); do
  for mode in plain served pages; do
    samples[$mode]+="$(run "$mode") "
  done
done
base=$(echo "${samples[plain]}" | median)
for mode in plain served pages; do
  value=$(echo "${samples[$mode]}" | median)
  label=$mode
  [ "$mode" = served ] && label="--serve, no page"
  [ "$mode" = pages ] && label="--serve, $pages pages"
  [ "$mode" = plain ] && label="without --serve"
  awk -v l="$label" -v v="$value" -v b="$base" -v s="${samples[$mode]}" \
    'BEGIN { printf "%-20s %10d games/s  %+6.1f%%   (%s)\n", l, v, 100 * (v - b) / b, s }'
done
