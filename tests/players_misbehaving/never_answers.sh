#!/bin/sh
# Reads the first move request and never answers it.
. "$(dirname "$0")/handshake.sh"
while read -r line; do :; done
