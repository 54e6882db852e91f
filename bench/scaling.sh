#!/bin/bash
# Threads against separate single-thread processes for the default round robin, without and
# with records and PGN written to files: every measurement interleaved with the others and
# repeated, and the median games per second of each printed. Several programs (a build
# before and after a change) may be given, separated by colons; they are interleaved too.
#
# Usage: bench/scaling.sh MILL_ARENA[:MILL_ARENA...] [COUNTS [REPEATS [MATCHES_PER_THREAD]]]
#   COUNTS: thread counts, comma separated (default "1,2,8,12,15")
# The files go to a folder under $TMPDIR: TMPDIR=/dev/shm measures the program rather than
# the disk (records and PGN at all cores want more than a disk may take).
set -euo pipefail
IFS=: read -r -a programs <<<"$1"
IFS=, read -r -a counts <<<"${2:-1,2,8,12,15}"
repeats=${3:-5}
perThread=${4:-10000}
# Games of one match of each pairing of the default round robin (15 pairings).
gamesPerMatchNumber=$((2 * 15))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
rate() { awk -v g="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.0f", g / (b - a) }'; }

# threads PROGRAM N [files]: one process, N threads.
threads() {
  local program=$1 n=$2 files=${3:-}
  local matches=$((perThread * n))
  local extra=()
  rm -f "$work"/*
  if [ -n "$files" ]; then extra=(--records "$work/r" --pgn "$work/p"); fi
  local start
  start=$(now)
  "$program" --seed 7 --matches "$matches" --threads "$n" "${extra[@]}" >/dev/null
  rate $((matches * gamesPerMatchNumber)) "$start" "$(now)"
}

# processes PROGRAM N [files]: N processes of one thread each, each its own share of the work.
processes() {
  local program=$1 n=$2 files=${3:-}
  local pids=()
  rm -f "$work"/*
  local start
  start=$(now)
  for ((i = 0; i < n; ++i)); do
    local extra=()
    if [ -n "$files" ]; then extra=(--records "$work/r$i" --pgn "$work/p$i"); fi
    "$program" --seed $((7 + i)) --matches "$perThread" --threads 1 "${extra[@]}" >/dev/null &
    pids+=($!)
  done
  wait "${pids[@]}"
  rate $((perThread * n * gamesPerMatchNumber)) "$start" "$(now)"
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A samples
for ((r = 0; r < repeats; ++r)); do
  for n in "${counts[@]}"; do
    for k in "${!programs[@]}"; do
      program=${programs[$k]}
      samples[$k.t$n]+="$(threads "$program" "$n") "
      samples[$k.p$n]+="$(processes "$program" "$n") "
      samples[$k.tw$n]+="$(threads "$program" "$n" files) "
      samples[$k.pw$n]+="$(processes "$program" "$n" files) "
    done
  done
done
for k in "${!programs[@]}"; do
  echo "${programs[$k]}: median games/s of $repeats runs, $perThread matches per pairing a thread"
  printf '%6s %11s %11s %6s %11s %11s %6s %9s\n' count threads processes t/p \
    "thr+files" "proc+files" t/p "files/no"
  for n in "${counts[@]}"; do
    t=$(median <<<"${samples[$k.t$n]}")
    p=$(median <<<"${samples[$k.p$n]}")
    tw=$(median <<<"${samples[$k.tw$n]}")
    pw=$(median <<<"${samples[$k.pw$n]}")
    one=$(median <<<"${samples[$k.t${counts[0]}]}")
    awk -v n="$n" -v t="$t" -v p="$p" -v tw="$tw" -v pw="$pw" 'BEGIN {
      printf "%6d %11.0f %11.0f %6.2f %11.0f %11.0f %6.2f %9.2f\n", n, t, p, t / p, tw, pw,
        tw / pw, tw / t }'
  done
done
