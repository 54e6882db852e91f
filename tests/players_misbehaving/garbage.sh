#!/bin/sh
# Answers the first move with a line that is not the protocol.
. "$(dirname "$0")/handshake.sh"
echo "I think I will play the corner"
while read -r line; do :; done
