#!/bin/bash
# A run on the work queue against the same run in one process, on this machine: a Redis
# server on a unix socket, a coordinator and W workers of one thread each, against one
# process of W + 1 threads; then a sequential test, to count the matches the workers played
# past its verdict. Run from a Release build:
#   [APPENDONLY=no] [FSYNC=always] [CHUNKS="default 2000"] [ROUNDS=3] \
#       bench/queue_scaling.sh build/src/arena/mill-arena [workers] [matches per pairing]
# The server keeps what it is told in its append-only file (as a run that must survive the
# server's restart needs) unless APPENDONLY=no. A pairing's 500,000 matches take some four
# seconds in one process here: long enough that starting and ending cost little beside them.
set -euo pipefail
B=$(realpath "$1"); W=${2:-14}; M=${3:-500000}
D=$(mktemp -d /tmp/queue-bench.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$D"' EXIT
cd "$D"
redis-server --port 0 --unixsocket "$D/r.sock" --unixsocketperm 700 --dir "$D" --save '' \
  --appendonly "${APPENDONLY:-yes}" --appendfsync "${FSYNC:-everysec}" --daemonize no > redis.log 2>&1 &
sleep 0.5
Q="unix:$D/r.sock"
RUN=(--seed 1 --matches "$M")
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }

# Each run starts with what the one before wrote on the disk, so that none pays for
# another's writing, and writes a file of its own that was not there before (a file written
# over is first cut to nothing, which for one of gigabytes costs the system a good part of
# a second).
fresh() { rm -f "$@"; sync; }
onePass() { fresh one.jsonl; seconds "$B" "${RUN[@]}" --threads $((W + 1)) --records one.jsonl; }

# The machine's own limit: W processes of one thread, each a shard, without any queue.
one=$(onePass)
fresh
start=$(date +%s.%N)
pids=()
for i in $(seq "$W"); do
  "$B" "${RUN[@]}" --threads 1 --shard "$i/$W" --records "s$i.jsonl" > /dev/null 2>&1 & pids+=($!)
done
wait "${pids[@]}"
shards=$(echo "$(date +%s.%N) - $start" | bc)
echo "one process of $((W + 1)) threads $one s, $W one-thread processes (shards, no queue)" \
     "$shards s, ratio $(echo "scale=2; $one / $shards" | bc)"
rm -f s[0-9]*.jsonl

# The chunks' size as the coordinator chooses it, then fixed sizes: in each of ROUNDS
# rounds the one process again, then each size, side by side. The machine's pace wanders
# by a few percent from run to run; the median of the rounds' ratios is the figure.
CHUNKS=(${CHUNKS:-default 2000 8000})
declare -A ratios
for round in $(seq "${ROUNDS:-3}"); do
  one=$(onePass)
  for chunk in "${CHUNKS[@]}"; do
    pids=()
    for i in $(seq "$W"); do "$B" work --queue "$Q" --threads 1 2> "w$i.err" & pids+=($!); done
    size=(); [ "$chunk" = default ] || size=(--chunk "$chunk")
    fresh q.jsonl
    queue=$(seconds "$B" coordinate --queue "$Q" "${size[@]}" "${RUN[@]}" --records q.jsonl)
    # The workers leave at the run's end.
    sleep 1
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
    cmp -s one.jsonl q.jsonl || echo "records differ!"
    chunks=$(cat w[0-9]*.err | sed -n 's/.*played here, \([0-9]*\) chunks.*/\1/p' | paste -sd+ | bc)
    ratio=$(echo "scale=3; $one / $queue" | bc)
    ratios[$chunk]+="$ratio "
    echo "round $round, chunk $chunk: one process of $((W + 1)) threads $one s," \
         "coordinator + $W workers $queue s, ratio $ratio, $chunks chunks"
  done
done
for chunk in "${CHUNKS[@]}"; do
  median=$(echo ${ratios[$chunk]} | tr ' ' '\n' | sort -n | awk '{r[NR] = $1} END {print r[int((NR + 1) / 2)]}')
  echo "chunk $chunk: median ratio $median of ${ROUNDS:-3} rounds"
done

# Matches past the verdict: what the workers played against what the run kept.
TEST=(--seed 7 --matches 100000 --teams 3,5 --sprt elo0=0,elo1=10)
"$B" "${TEST[@]}" --records t1.jsonl > /dev/null 2>&1
for chunk in 50 200; do
  pids=()
  for i in $(seq "$W"); do "$B" work --queue "$Q" --threads 1 2> "t$i.err" & pids+=($!); done
  "$B" coordinate --queue "$Q" --chunk "$chunk" "${TEST[@]}" --records t.jsonl > /dev/null 2>&1
  # Those that joined leave at the verdict; one that came too late waits for the next run.
  sleep 2
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  cmp -s t1.jsonl t.jsonl || echo "records differ!"
  kept=$(( ($(wc -l < t.jsonl) - 1) / 2 ))
  played=$(cat t[0-9]*.err | sed -n 's/.*; \([0-9]*\) matches played here.*/\1/p' | paste -sd+ | bc)
  echo "sprt, chunk $chunk: verdict after $kept matches, workers played $played" \
       "($(echo "scale=1; 100 * ($played - $kept) / $kept" | bc)% past it)"
done
