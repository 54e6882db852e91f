#!/usr/bin/env bash
# Plays the real program in a tmux terminal as a person would, with send-keys, and checks
# what the terminal shows with capture-pane.
#
#   play_in_tmux.sh MILL SCENARIO [RECORDS]
#
#   match     a whole match of "6" against "6", from the banner to "Dovidenia !!!", and the
#             terminal as the program leaves it
#   keyboard  the keyboard player's cursor, moved with an arrow key, a stone placed with Enter
#   stop      one Esc after side 2's move goes on with the game, two at once stop it
#   exits     Ctrl-C, SIGTERM and SIGHUP give the terminal back; not a terminal is refused
#   prompts   Alt with a letter or a digit at a team prompt is ignored, an Esc ends the
#             program and the lines it leaves are the ones the program wrote
#   replay    --replay RECORDS: the keys through a game and between games, the status bar,
#             the panel beside the board or its caption under it, the last move's mark;
#             a bad file or game number refused
#   auto      --auto with --panel: a match of the computers plays itself to its end, the
#             keyboard player's move waits for the person
#
# Each scenario runs in terminals of 200 x 60 and 80 x 25. Exits with 77 (skipped) when tmux
# is not installed.
set -euo pipefail

readonly Skipped=77
# How long to wait for something to show before giving up, and how often to look.
readonly TimeoutSeconds=30
readonly PollSeconds=0.05
readonly Sizes=("200 60" "80 25")
# Colours as a 256-colour terminal shows them: light green, yellow, and the marks' white and
# light cyan.
readonly Green=83
readonly Yellow=227
readonly White=231
readonly Cyan=87

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 MILL SCENARIO [RECORDS]" >&2
  exit 2
fi
mill=$1
scenario=$2
records=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit "$Skipped"
fi

export LC_ALL=C.UTF-8
work=$(mktemp -d)
socketPrefix="mill-test-$$"
# shellcheck source=../tmux_session.sh
source "$here/../tmux_session.sh"

cleanup() {
  tmux_ kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

screen() {
  tmux_ capture-pane -p -t play "$@"
}

fail() {
  echo "FAIL ($scenario, $size): $*" >&2
  echo "--- the terminal shows:" >&2
  screen >&2 || true
  exit 1
}

keys() {
  tmux_ send-keys -t play "$@"
}

# Waits until the terminal shows the text (a fixed string), or with "gone" until it no
# longer does.
awaitText() {
  local want=$1 text=$2 deadline=$((SECONDS + TimeoutSeconds)) shown
  while true; do
    shown=gone
    if screen | grep -qF -- "$text"; then
      shown=shown
    fi
    [ "$shown" != "$want" ] || return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "the text '$text' is never $want"
    sleep "$PollSeconds"
  done
}

waitFor() {
  awaitText shown "$1"
}

waitForGone() {
  awaitText gone "$1"
}

# The screen once the program has finished drawing it: the same in two looks in a row, so
# that a picture caught half written is never taken for the next one.
settledScreen() {
  local deadline=$((SECONDS + TimeoutSeconds)) last now
  last=$(screen -e)
  while true; do
    sleep "$PollSeconds"
    now=$(screen -e)
    [ "$now" != "$last" ] || break
    [ "$SECONDS" -lt "$deadline" ] || fail "the screen never settled"
    last=$now
  done
  echo "$now"
}

# Waits until the terminal has drawn something other than the given settled screen.
waitForChange() {
  local deadline=$((SECONDS + TimeoutSeconds))
  while [ "$(settledScreen)" = "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the screen never changed"
  done
}

# Starts the program in a fresh terminal of the given size, with the options after the
# size (--terminal and these), and waits until it shows the text `ready`. The shell around
# it stays when the program ends, records the terminal's modes and the exit status, and
# waits.
ready="Prvy hrac:"
options=()
start() {
  local columns=$1 rows=$2
  size="${columns}x${rows}"
  rm -f "$work/pid" "$work/stty"
  local type=tmux-256color
  infocmp "$type" >/dev/null 2>&1 || type=screen-256color
  cat >"$work/pane.sh" <<EOF
trap : INT
export TERM=$type LANG=C.UTF-8 LC_ALL=C.UTF-8
sh -c 'echo \$\$ >"$work/pid"; exec "\$0" --terminal "\$@"' "$mill" ${options[*]}
status=\$?
stty -a >"$work/stty"
echo "[exit \$status]"
exec sleep 3600
EOF
  newSession -x "$columns" -y "$rows" "sh $work/pane.sh" \; set -sg escape-time 0
  waitFor "$ready"
}

# The picture's cell of a board point (1, 8, 10 or 11) at the current size: where the
# picture starts and how many Braille dots it has across and down. With the panel's column
# the picture is at the left; with its caption it leaves the bottom row free.
declare -A PointX=([1]=70 [8]=160 [10]=100 [11]=100)
declare -A PointY=([1]=25 [8]=25 [10]=100 [11]=150)
layout=plain
cellOf() {
  local x=${PointX[$1]} y=${PointY[$1]}
  case "$size $layout" in
    "200x60 plain") echo "$((20 + x / 2)) $((5 + y / 4))" ;;
    "200x60 column") echo "$((6 + x / 2)) $((5 + y / 4))" ;;
    "80x25 plain") echo "$((x / 4)) $((y / 8))" ;;
    "80x25 caption") echo "$((2 + x * 152 / 320 / 2)) $((y * 96 / 200 / 4))" ;;
  esac
}

# The cells around a point's centre, on its row: "column foreground background blank|mark"
# for each.
cellsAt() {
  local column row
  read -r column row < <(cellOf "$1")
  screen -e -N | LC_ALL=C awk -v row="$row" -f "$here/cells.awk" |
    awk -v low=$((column - 2)) -v high=$((column + 2)) '$1 >= low && $1 <= high'
}

# The characters of those cells.
pointText() {
  local column row line
  read -r column row < <(cellOf "$1")
  line=$(screen | sed -n "$((row + 1))p")
  echo "${line:column-2:5}"
}

# The colours those cells show: each one's background, and its foreground where it holds
# dots or a character.
coloursAt() {
  cellsAt "$1" | awk '{ print $3; if ($4 == "mark") print $2 }' | sort -u | tr '\n' ' '
}

expectColourAt() {
  local point=$1 colour=$2 shown
  shown=" $(coloursAt "$point")"
  [[ $shown == *" $colour "* ]] || fail "point $point does not show colour $colour (shows:$shown)"
}

expectNoColourAt() {
  local point=$1 colour=$2 shown
  shown=" $(coloursAt "$point")"
  [[ $shown != *" $colour "* ]] || fail "point $point shows colour $colour (shows:$shown)"
}

# The screen without the status bar's text.
board() {
  screen -e | grep -vF -e "Hram . . ." -e "Remiza... Prekroceny max.pocet tahov !"
}

# After the program has ended: the exit status, and the terminal as it was before.
expectRestored() {
  local status=$1
  waitFor "[exit $status]"
  [ -s "$work/stty" ] || fail "no terminal modes recorded"
  grep -qE '(^| )echo( |$)' "$work/stty" || fail "echo is off: $(cat "$work/stty")"
  grep -qE '(^| )icanon( |$)' "$work/stty" || fail "line editing is off: $(cat "$work/stty")"
  local modes
  modes=$(tmux_ display -p -t play '#{cursor_flag} #{alternate_on} #{keypad_cursor_flag}')
  [ "$modes" = "1 0 0" ] ||
    fail "cursor shown, alternate screen, cursor keys mode are '$modes', not '1 0 0'"
}

playMatch() {
  keys 6
  waitFor "Prvy hrac:6"
  keys 6
  waitFor "Stlac lubovolny klaves na zacatie hry !"
  local drawn
  # Rows holding Braille characters, U+2800 to U+28FF: bytes E2 A0 80 to E2 A3 BF.
  drawn=$(screen | LC_ALL=C grep -c $'\xe2[\xa0-\xa3]' || true)
  [ "$drawn" -ge 20 ] || fail "no board drawn in Braille ($drawn rows)"
  expectColourAt 1 "$Yellow"
  # Any key moves the games on and is ignored at the prompt that follows the match.
  local deadline=$((SECONDS + TimeoutSeconds))
  until screen | grep -qF "Este raz ? [A/N]"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the match never ended"
    keys Space
    sleep "$PollSeconds"
  done
  screen | grep -qE '^(Totalne vitazstvo druzstva c\. 6|Remiza \. \. \.)$' ||
    fail "no match result"
  keys n
  expectRestored 0
  # The last text screen stays, in its colours: the banner and the farewell in yellow.
  for text in "* MLYN - turnaj pocitacovych hracov *" "Prvy hrac:6" "Druhy hrac:6" \
    "Este raz ? [A/N]" "Dovidenia !!!"; do
    screen | grep -qF -- "$text" || fail "'$text' is gone after the end"
  done
  screen -e | grep -qF $'\e'"[38;5;${Yellow}mDovidenia !!!" || fail "the farewell is not yellow"
}

playKeyboard() {
  keys 7
  waitFor "Prvy hrac:7"
  keys 6
  waitFor "Stlac lubovolny klaves na zacatie hry !"
  local point1 point8 onPoint1
  point1=$(pointText 1)
  point8=$(pointText 8)
  keys Space
  # The keyboard player's first move: the cursor on point 1.
  waitFor "Hram . . ."
  onPoint1=$(settledScreen)
  [ "$(pointText 1)" != "$point1" ] || fail "no cursor on point 1"
  keys Right
  waitForChange "$onPoint1"
  [ "$(pointText 1)" = "$point1" ] || fail "the cursor left a mark on point 1"
  [ "$(pointText 8)" != "$point8" ] || fail "the cursor did not move right to point 8"
  expectNoColourAt 8 "$Green"
  keys Enter
  local deadline=$((SECONDS + TimeoutSeconds))
  until [[ " $(coloursAt 8) " == *" $Green "* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no stone placed on point 8: $(coloursAt 8)"
    sleep "$PollSeconds"
  done
  expectNoColourAt 1 "$Green"
  keys C-c
  expectRestored 130
}

# From the first wait of a game of "6" against "6": after side 1's move.
startGame() {
  keys 6
  waitFor "Prvy hrac:6"
  keys 6
  waitFor "Stlac lubovolny klaves na zacatie hry !"
  keys Space
  waitFor "Hram . . ."
}

# One key at the wait after side 1's move: side 2 moves, and the program waits again.
side2Moves() {
  local shown
  shown=$(settledScreen)
  keys Space
  waitForChange "$shown"
}

playStop() {
  startGame
  side2Moves
  # A single Esc at the wait after side 2's move is only the key that the wait takes.
  local shown
  shown=$(settledScreen)
  keys Escape
  waitForChange "$shown"
  screen | grep -qF "Hram . . ." || fail "a single Esc stopped the game"
  side2Moves
  local position
  settledScreen >/dev/null
  position=$(board)
  keys Escape Escape
  waitFor "Remiza... Prekroceny max.pocet tahov !"
  [ "$(board)" = "$position" ] || fail "moves were made after the two Esc presses"
  keys Space
  waitFor "Stlac lubovolny klaves na zacatie hry !"
  keys Space
  waitFor "Hram . . ."
  side2Moves
  keys Escape Escape
  waitFor "Remiza... Prekroceny max.pocet tahov !"
  keys Space
  waitFor "Este raz ? [A/N]"
  screen | grep -qxF "Remiza . . ." || fail "two stopped games are not a drawn match"
  keys Escape
  expectRestored 0
  screen | grep -qF "Dovidenia !!!" || fail "no farewell after Esc at the last prompt"
}

playExits() {
  # Ctrl-C at the first prompt: the text screen stays.
  keys C-c
  expectRestored 130
  screen | grep -qF "Prvy hrac:" || fail "the prompt is gone after Ctrl-C"
  local signal status
  for signal in INT TERM HUP; do
    case $signal in
      INT) status=130 ;;
      TERM) status=143 ;;
      HUP) status=129 ;;
    esac
    start "${size%x*}" "${size#*x}"
    startGame
    if [ "$signal" = INT ]; then
      keys C-c
    else
      kill "-$signal" "$(cat "$work/pid")"
    fi
    expectRestored "$status"
  done
  local output
  if output=$("$mill" --terminal </dev/null 2>&1 >/dev/null); then
    fail "played without a terminal"
  fi
  grep -q "terminal" <<<"$output" || fail "no clear message without a terminal: $output"
}

playPrompts() {
  # Alt+letter reaches the program as Esc and the letter at once: one key, not an Esc.
  keys M-a
  keys 6
  waitFor "Prvy hrac:6"
  # Alt+digit is not the digit either.
  keys M-6
  local shown
  shown=$(settledScreen)
  sleep 0.3
  [ "$(settledScreen)" = "$shown" ] || fail "Alt+6 did something at the prompt"
  screen | grep -qxF "Druhy hrac:" || fail "Alt+6 was taken at the prompt"
  keys Escape
  expectRestored 0
  # The Esc's echo, then the empty line the program wrote before it ended.
  local left
  left=$(screen | grep -A2 -F "Druhy hrac:" | tr '\n' '|')
  [ "$left" = "Druhy hrac:"$'\u2190'"||[exit 0]|" ] || fail "left behind: '$left'"
}

# What the panel shows at the current size: its column at 200 x 60, its caption at 80 x 25.
expectPanel() {
  local column=$1 caption=$2
  if [ "$size" = 200x60 ]; then
    waitFor "$column"
  else
    waitFor "$caption"
  fi
}

playReplay() {
  expectPanel "Game 1 of 4" "Game 1 of 4   Move 0 of 13   team1 - team2"
  [ "$size" = 80x25 ] || screen | grep -qF "1  team1  (first)" || fail "no teams in the panel"
  keys Right
  waitFor "Hram . . ."
  expectPanel "Move 1: b4" "Move 1 of 13   team1 - team2   b4"
  expectColourAt 10 "$White"
  keys Space Space Left
  expectPanel "Move 2: e5" "Move 2 of 13   team1 - team2   e5"
  expectNoColourAt 10 "$White"
  keys End
  waitFor "Vyhral hrac c. 1. Vytvoril mlyn."
  keys PageDown
  expectPanel "Game 2 of 4" "Game 2 of 4   Move 0 of 19"
  waitFor "Stlac lubovolny klaves na zacatie hry !"
  keys End
  waitFor "Vyhral hrac c. 2. Nespravny tah."
  # Move 19 slides a stone from f6 to f2, a point it is not joined to.
  expectPanel "19. f6-f2 foul" "Move 19 of 19   team4 - team2   f6-f2"
  keys 3 Enter End Left
  expectPanel "Move 79: " "Game 3 of 4   Move 79 of 80"
  keys Home
  expectPanel "Move 0" "Game 3 of 4   Move 0 of 80"
  keys 4 Enter End
  waitFor "Remiza... Prekroceny max.pocet tahov !"
  keys 9
  expectPanel "Go to game 9_" "Go to game 9_"
  keys Enter
  expectPanel "game 9 is not in the" "game 9 is not in the file, which holds games 1 to 4"
  keys PageUp
  expectPanel "Game 3 of 4" "Game 3 of 4   Move 0 of 80"
  keys 1
  expectPanel "Go to game 1_" "Go to game 1_"
  # The first Esc takes back the digits, the second leaves.
  keys Escape
  waitForGone "Go to game"
  keys Escape
  expectRestored 0
  local output
  if output=$("$mill" --terminal --replay "$work/no such file" 2>&1); then
    fail "a missing file was shown"
  fi
  grep -qF "mill: cannot open '$work/no such file'" <<<"$output" || fail "said: $output"
  if output=$("$mill" --terminal --replay "$records" --game 9 2>&1); then
    fail "game 9 of 4 was shown"
  else
    [ $? -eq 2 ] || fail "game 9 of 4: exit status $?"
  fi
  grep -qF "game 9 is not in the file, which holds games 1 to 4" <<<"$output" ||
    fail "said: $output"
}

playAuto() {
  keys 6
  waitFor "Prvy hrac:6"
  keys 6
  expectPanel "6  random  (first)" "Move "
  # No key from here on: the games go on by themselves to the end of the match.
  waitFor "Este raz ? [A/N]"
  keys a
  waitFor "Prvy hrac:"
  keys 7 6
  waitFor "Hram . . ."
  # The keyboard player's move waits for the person.
  local shown
  shown=$(settledScreen)
  sleep 0.5
  [ "$(settledScreen)" = "$shown" ] || fail "the keyboard player's move did not wait"
  keys Enter
  waitForChange "$shown"
  keys C-c
  expectRestored 130
}

for dimensions in "${Sizes[@]}"; do
  read -r columns rows <<<"$dimensions"
  case $scenario in
    replay)
      ready="Stlac lubovolny klaves na zacatie hry !"
      options=(--replay "$records")
      layout=$([ "$columns" = 200 ] && echo column || echo caption)
      ;;
    auto)
      options=(--auto 0.02 --panel)
      layout=$([ "$columns" = 200 ] && echo column || echo caption)
      ;;
  esac
  start "$columns" "$rows"
  case $scenario in
    match) playMatch ;;
    keyboard) playKeyboard ;;
    stop) playStop ;;
    exits) playExits ;;
    prompts) playPrompts ;;
    replay) playReplay ;;
    auto) playAuto ;;
    *)
      echo "unknown scenario '$scenario'" >&2
      exit 2
      ;;
  esac
  echo "ok: $scenario at $size"
done
