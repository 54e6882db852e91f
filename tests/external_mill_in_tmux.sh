#!/usr/bin/env bash
# The game program with players in other programs, in a tmux terminal: team 8 is Team 4
# served by mill-player, team 9 the Python example; both keys are taken at the prompts and a
# whole match is played between them. Then, with the panel and the keys pressed for the
# people watching, the panel names a player by the name it gave itself, and a player that
# crashes at once does not hold up the pace.
#
#   external_mill_in_tmux.sh MILL MILL_PLAYER PYTHON_PLAYER
#
# Exits with 77 (skipped) when tmux is not installed.
set -euo pipefail

readonly Skipped=77
readonly TimeoutSeconds=60
if [ $# -ne 3 ]; then
  echo "usage: $0 MILL MILL_PLAYER PYTHON_PLAYER" >&2
  exit 2
fi
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit "$Skipped"
fi
mill=$1 served=$2 python=$3
work=$(mktemp -d)
# Marks the processes this test started, to find them among the machine's.
readonly mark="mill-external-$$"
socketPrefix=$mark
# shellcheck source=tmux_session.sh
source "$(dirname "$0")/tmux_session.sh"
cleanup() {
  tmux_ kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
screen() { tmux_ capture-pane -p -t play; }
fail() {
  echo "FAIL: $*" >&2
  screen >&2 || true
  exit 1
}
waitFor() {
  local deadline=$((SECONDS + TimeoutSeconds))
  until screen | grep -qF -- "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "never showed '$1'"
    sleep 0.05
  done
}

cat >"$work/pane.sh" <<PANE
export TERM=screen-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 MILL_EXTERNAL_MARK=$mark
"$mill" --terminal --player "8=$served --team 4" --player "9=python3 '$python'" \
  --player-logs "$work"
echo "[exit \$?]"
exec sleep 3600
PANE
newSession -x 80 -y 25 "sh $work/pane.sh"
waitFor "Prvy hrac:"
tmux_ send-keys -t play 8
waitFor "Prvy hrac:8"
tmux_ send-keys -t play 9
deadline=$((SECONDS + TimeoutSeconds))
until screen | grep -qF "Este raz ? [A/N]"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the match never ended"
  tmux_ send-keys -t play Space Space Space Space Space Space Space Space
  sleep 0.05
done
screen | grep -qF "Druhy hrac:9" || fail "team 9 was not taken at the second prompt"
screen | grep -qE "Totalne vitazstvo druzstva c. [89]|Remiza . . ." || fail "no match result"
tmux_ send-keys -t play n
waitFor "[exit 0]"
# Both players heard the end and are gone. They are told from other tests' copies of the same
# programs by the mark in their environment, which only this test's processes carry.
playerStillRunning() {
  local environ pid command
  for environ in /proc/[0-9]*/environ; do
    { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "MILL_EXTERNAL_MARK=$mark" || continue
    pid=${environ#/proc/}
    pid=${pid%/environ}
    command=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null) || continue
    case "$command" in
      *"$python"* | *"$served"*) return 0 ;;
    esac
  done
  return 1
}
if playerStillRunning; then
  fail "a player is still running"
fi
[ -f "$work/player8.log" ] && [ -f "$work/player9.log" ] || fail "no player logs"

# Team 9 ends at its first move request; the logs' folder is made for the run.
cat >"$work/crashes.sh" <<'CRASH'
read -r hello
echo "name Crashes at once"
echo "ready"
read -r newgame
exit 3
CRASH
cat >"$work/watched.sh" <<PANE
export TERM=screen-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 MILL_EXTERNAL_MARK=$mark
"$mill" --terminal --panel --auto 0.3 --player "8=$served --team 4" \
  --player "9=sh '$work/crashes.sh'" --player-logs "$work/made/logs"
echo "[exit \$?]"
exec sleep 3600
PANE
newSession -x 120 -y 40 "sh $work/watched.sh"
waitFor "Prvy hrac:"
tmux_ send-keys -t play 8
waitFor "Prvy hrac:8"
tmux_ send-keys -t play 9
waitFor "Crashes at once"
screen | grep -qF "Team 4" || fail "the panel does not show the name team 8 gave itself"
waitFor "Este raz ? [A/N]"
tmux_ send-keys -t play n
waitFor "[exit 0]"
[ -f "$work/made/logs/player9.log" ] || fail "no log in the folder made for them"
echo "ok"
