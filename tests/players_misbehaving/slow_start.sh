#!/bin/sh
# Takes its time before the handshake.
sleep 30
. "$(dirname "$0")/handshake.sh"
