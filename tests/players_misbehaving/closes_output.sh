#!/bin/sh
# Closes its standard output at the first move and goes on running.
. "$(dirname "$0")/handshake.sh"
exec >&-
sleep 60
