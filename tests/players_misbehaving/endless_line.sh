#!/bin/sh
# Answers the first move with a line that never ends.
. "$(dirname "$0")/handshake.sh"
yes "play 1 0" | tr -d '\n'
