#!/bin/sh
# Speaks version 2 of the protocol and declares one setting, how long it thinks over a move
# in milliseconds; places on the first empty point after thinking that long. Every line it
# hears goes to its standard error, for the host's log.
read -r hello
echo "name thinker"
echo "protocol 2"
echo "option think number 200 0 5000"
echo "ready"
think=200
while read -r line; do
  echo "$line" >&2
  set -- $line
  case $1 in
    set) [ "$2" = think ] && think=$3 ;;
    move)
      sleep "$(echo "$think" | awk '{ print $1 / 1000 }')"
      echo "play $(echo "$3" | awk '{ print index($0, "0") }') $5"
      ;;
    quit) exit 0 ;;
  esac
done
