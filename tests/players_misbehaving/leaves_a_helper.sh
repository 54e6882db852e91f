#!/bin/sh
# Starts a helper in a session of its own, out of the player's process group, and then
# plays as the command after it: the helper would outlive the player unless the host ends it.
setsid sleep 300 </dev/null >/dev/null 2>&1 &
exec "$@"
