#!/usr/bin/env python3
"""A player that takes its time: the example Python player behind a pause before each of its
answers, so that a live page can be watched stepping through a game as it is played.

    slow_player.py SECONDS
"""
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYER = os.path.join(HERE, "..", "..", "examples", "python_player.py")


def main():
    pause = float(sys.argv[1]) if len(sys.argv) > 1 else 0.2
    child = subprocess.Popen([sys.executable, PLAYER], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, bufsize=1)

    def forward():
        for line in sys.stdin:
            child.stdin.write(line)
            child.stdin.flush()
        child.stdin.close()

    threading.Thread(target=forward, daemon=True).start()
    ready = False
    for line in child.stdout:
        if ready:
            time.sleep(pause)
        ready = ready or line.startswith("ready")
        sys.stdout.write(line)
        sys.stdout.flush()
    child.wait()


if __name__ == "__main__":
    main()
