#!/bin/sh
# Writes megabytes to its standard error, then plays as the program named by its arguments.
head -c 3000000 /dev/zero | tr '\0' 'e' >&2
exec "$@"
