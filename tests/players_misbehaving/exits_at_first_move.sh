#!/bin/sh
# Ends at the first move request.
. "$(dirname "$0")/handshake.sh"
exit 3
