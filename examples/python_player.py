#!/usr/bin/env python3
"""A small player for the mill host, in Python with the standard library only.

It completes a mill when it can, blocks the opponent's when it must, and otherwise plays a
random legal move drawn from a generator seeded with the host's seed for the game, so that
a seeded run of the host repeats its games. It asks for point names (docs/protocol.md).

Run it with the host:  mill-arena --player py="python3 examples/python_player.py" ...
"""
import random
import sys

# Points 1..24 by name, in the host's numbering (three rings, each from its top-left corner
# down the left side, along the bottom, up the right side and back along the top).
NAMES = ("a7 a4 a1 d1 g1 g4 g7 d7 b6 b4 b2 d2 f2 f4 f6 d6 c5 c4 c3 d3 e3 e4 e5 d5").split()
NUMBER = {name: i + 1 for i, name in enumerate(NAMES)}

# Each ring's sides, and the four cross lines through the midpoints of all three rings.
LINES = [(8 * r + 2 * k + 1, 8 * r + 2 * k + 2, 8 * r + (2 * k + 2) % 8 + 1)
         for r in range(3) for k in range(4)] + [(m, m + 8, m + 16) for m in (2, 4, 6, 8)]
# Neighbours along the rings, and between the rings at the midpoints.
NEIGHBOURS = {p: set() for p in range(1, 25)}
for a, b, c in LINES:
    for x, y in ((a, b), (b, c)):
        NEIGHBOURS[x].add(y)
        NEIGHBOURS[y].add(x)


def send(line):
    print(line, flush=True)


def text(point):  # a byte as the protocol writes it: a point's name, else its number
    return NAMES[point - 1] if 1 <= point <= 24 else str(point)


def value(word):
    return NUMBER[word] if word in NUMBER else int(word)


def mills(board, stone):
    return any(all(board[p] == stone for p in line) for line in LINES)


def legal_moves(board, placing):
    """Every legal (from, to) of the side whose stones are 1 on `board`."""
    if placing:
        return [(p, 0) for p in range(1, 25) if board[p] == 0]
    return [(a, b) for a in range(1, 25) if board[a] == 1
            for b in sorted(NEIGHBOURS[a]) if board[b] == 0]


def after(board, move, stone, placing):
    new = dict(board)
    if not placing:
        new[move[0]] = 0
    new[move[1] if not placing else move[0]] = stone
    return new


def choose(board, move_no, generator):
    placing = move_no <= 18
    moves = legal_moves(board, placing)
    if not moves:
        return None
    for move in moves:
        if mills(after(board, move, 1, placing), 1):
            return move
    # Where would the opponent complete a mill next? Take that point first.
    threats = [p for p in range(1, 25) if board[p] == 0 and mills({**board, p: 2}, 2)]
    for move in moves:
        if (move[0] if placing else move[1]) in threats:
            return move
    return generator.choice(moves)


def main():
    generator = random.Random(0)
    if sys.stdin.readline().split()[:2] != ["protocol", "mill"]:
        sys.exit("not a mill host")
    for line in ("name Python example", "author the mill project", "points names", "ready"):
        send(line)
    for line in sys.stdin:
        words = line.split()
        if words[0] == "quit":
            break
        if words[0] == "newgame":
            generator = random.Random(int(words[2]))
        elif words[0] == "move":
            move_no, view = int(words[1]), words[2]
            board = {p: int(view[p - 1]) for p in range(1, 25)}
            # With no legal move, any answer loses; keep the entry values.
            move = choose(board, move_no, generator) or (value(words[3]), value(words[4]))
            to = move[1] if move_no > 18 else value(words[4])
            send("play %s %s" % (text(move[0]), text(to)))


if __name__ == "__main__":
    main()
