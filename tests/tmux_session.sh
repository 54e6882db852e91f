# Sessions for the tests that play a program in a tmux terminal, each on a server of its own:
# a server killed, or whose last session ended, goes on for a moment, and a new session on
# its socket can meet it dying. Source it with socketPrefix set; it defines socket (the
# current server's), tmux_ (tmux on it) and newSession.

sockets=0
socket="$socketPrefix-$sockets"

tmux_() {
  tmux -u -f /dev/null -L "$socket" "$@"
}

# A new session "play" on a new server, with tmux's arguments after -s play; the server
# before it is killed. A server that fails in its own start ("server exited unexpectedly")
# is tried again, twice at most.
newSession() {
  local tries
  for tries in 1 2 3; do
    tmux_ kill-server >/dev/null 2>&1 || true
    sockets=$((sockets + 1))
    socket="$socketPrefix-$sockets"
    if tmux_ new-session -d -s play "$@"; then
      return 0
    fi
    sleep 0.1
  done
  echo "FAIL: tmux does not start a session" >&2
  exit 1
}
