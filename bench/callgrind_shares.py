#!/usr/bin/env python3
"""Shares of a callgrind profile's instructions by layer of the program.

    valgrind --tool=callgrind --callgrind-out-file=cg.out \\
        build/bench/random_games_bench --only host --games 20000
    bench/callgrind_shares.py cg.out

Build with debug information for it (-DCMAKE_CXX_FLAGS=-g on a Release build): every
instruction is counted under the source file it came from, so that code inlined into a
caller in another layer, as link-time optimisation does, still counts for its own layer.
"""
import os
import re
import subprocess
import sys

# The first layer whose pattern is in an instruction's source file (or, for the arena's
# calls into the platform and the heartbeat it inlines into the host, its function).
LAYERS = [
    ("players", lambda f, fn: "/src/players/" in f or "platform/random." in f),
    ("rules", lambda f, fn: "/src/rules/board." in f or "/src/rules/referee." in f),
    ("display", lambda f, fn: any(k in f for k in (
        "/src/rules/board_display.", "platform/graphics.", "platform/console.",
        "platform/font."))),
    ("arena", lambda f, fn: "/src/arena/" in f or ("mill::arena" in fn and "/src/host/" not in f)
     or "atomic_base.h" in f),
    ("host", lambda f, fn: any(k in f for k in (
        "/src/host/", "platform/keyboard.", "platform/frontend.", "platform/clock.",
        "/src/frontends/")) or "MatchHost" in fn),
    ("display", lambda f, fn: any(k in fn for k in (
        "paintPoint", "showStatus", "resetBoard", "mill::write", "mill::clearScreen"))),
]
KEY_READS = ("platform/keyboard.", "platform/frontend.", "/src/frontends/")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: callgrind_shares.py CALLGRIND_OUT")
    # Run from the root, so that the source files keep their whole paths.
    listing = subprocess.run(
        ["callgrind_annotate", "--inclusive=no", "--threshold=100", "--auto=no",
         os.path.abspath(sys.argv[1])],
        capture_output=True, text=True, check=True, cwd="/").stdout
    total = 0
    shares = {}
    key_reads = 0
    for line in listing.splitlines():
        match = re.match(r"\s*([\d,]+) \([\s\d.]+%\)\s+(.*)$", line)
        if not match:
            continue
        cost = int(match.group(1).replace(",", ""))
        place = match.group(2)
        if "PROGRAM TOTALS" in place:
            total = cost
            continue
        source, _, function = place.partition(":")
        layer = next((name for name, holds in LAYERS if holds(source, function)), "runtime")
        shares[layer] = shares.get(layer, 0) + cost
        if layer == "host" and any(k in source for k in KEY_READS):
            key_reads += cost
    if total == 0:
        sys.exit("callgrind_shares.py: no totals in the profile")
    for layer in ("players", "rules", "display", "host", "arena", "runtime"):
        print(f"  {layer:8} {100.0 * shares.get(layer, 0) / total:5.1f} %")
    print(f"  of the host, the front end's key reads: {100.0 * key_reads / total:.1f} %")
    host_and_screen = shares.get("display", 0) + shares.get("host", 0)
    print(f"  host and screen: {100.0 * host_and_screen / total:.1f} % of {total:,} instructions")


if __name__ == "__main__":
    main()
