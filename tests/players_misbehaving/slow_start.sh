#!/bin/sh
# Takes its time before the handshake.
sleep 2
. "$(dirname "$0")/handshake.sh"
