#!/bin/sh
# Closes its standard input after the handshake and goes on running: the host's next line
# meets a pipe without a reader.
read -r hello
echo "name closes input"
echo "ready"
exec <&-
sleep 60
