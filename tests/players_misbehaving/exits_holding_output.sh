#!/bin/sh
# Ends at the first move request, while something it started still holds its output open.
. "$(dirname "$0")/handshake.sh"
sleep 300 &
exit 3
