#!/bin/sh
# Answers the first move, but only well after the time it was given.
. "$(dirname "$0")/handshake.sh"
sleep 30
echo "play 1 0"
