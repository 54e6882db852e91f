#!/bin/sh
# Closes its standard input before it says it is ready, and goes on running: the host's next
# line meets a pipe without a reader, however late the host writes it.
read -r hello
echo "name closes input"
exec <&-
echo "ready"
sleep 60
