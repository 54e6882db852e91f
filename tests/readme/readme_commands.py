#!/usr/bin/env python3
"""README's commands, as a newcomer runs them, checked against what README says of them.

    readme_commands.py SOURCE_DIR BUILD_DIR

Every code block of README.md that follows a mark `<!-- example: NAME -->` is an example;
each NAME has its checks below, and a mark without checks fails, as does a README without
the two commands at its top. Blocks without a mark, and checks whose example is gone, are
listed. The commands run as README writes them, in README's order, from a folder that has
`build`, `examples` and `scripts` where a clone has them and the programs on PATH, with
only the sizes made small (a substitution that no longer finds its text fails, so that a
changed example is looked at again). The two commands at README's top build the tree this
test runs in, so of them the test runs the installing step (with the package tools
replaced by stand-ins that write down what they are asked) and the game; CI runs the
second command whole.

Exits 77 (skipped) when tmux is not installed.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
# How long one command may take, and how long the terminal may take to show something.
COMMAND_SECONDS = 300
SCREEN_SECONDS = 30

MARK = re.compile(r"^<!-- example: ([a-z-]+) -->$")


class Failure(Exception):
    pass


def examples(readme):
    """Each marked block's name and text, in README's order."""
    lines = readme.splitlines()
    found = []
    for number, line in enumerate(lines):
        mark = MARK.match(line)
        if not mark:
            continue
        block = []
        for code in lines[number + 1 :]:
            if not code.startswith("    "):
                break
            block.append(code[4:])
        if not block:
            raise Failure(f"README line {number + 1}: the mark {mark.group(1)} has no code after it")
        found.append((mark.group(1), "\n".join(block)))
    return found


def unmarked(readme):
    """The first line of each code block that has no mark (those are not run)."""
    lines = readme.splitlines()
    # A marked block starts right under its mark, an unmarked one under a blank line.
    return [line.strip() for number, line in enumerate(lines)
            if line.startswith("    ") and number > 0 and lines[number - 1] == ""]


def commands(block):
    """A block's commands: its lines, a line ending in a backslash joined with the next."""
    return re.sub(r"\\\n\s*", "", block).splitlines()


def small(name, block, substitutions):
    for pattern, replacement in substitutions:
        block, count = re.subn(pattern, replacement, block)
        if count == 0:
            raise Failure(f"example {name}: no '{pattern}' in it any more; update this test")
    return block


class Folder:
    """Where the examples run: a clone's layout, the programs on PATH."""

    def __init__(self, source, build, root):
        self.root = root
        self.source = source
        os.symlink(build, os.path.join(root, "build"))
        for name in ("examples", "scripts"):
            os.symlink(os.path.join(source, name), os.path.join(root, name))
        programs = os.path.join(root, ".programs")
        os.mkdir(programs)
        for program in ("app/mill", "arena/mill-arena", "solver/mill-solve", "player/mill-player"):
            os.symlink(os.path.join(build, "src", program),
                       os.path.join(programs, os.path.basename(program)))
        self.env = dict(os.environ, PATH=programs + os.pathsep + os.environ["PATH"])
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    def path(self, name):
        return os.path.join(self.root, name)

    def run(self, command, env=None):
        result = subprocess.run(["bash", "-c", command], cwd=self.root, env=env or self.env,
                                capture_output=True, text=True, timeout=COMMAND_SECONDS)
        return result

    def succeed(self, command, env=None):
        result = self.run(command, env)
        if result.returncode != 0:
            raise Failure(f"'{command}' exited with {result.returncode}:\n{result.stderr}")
        return result

    def read(self, name):
        with open(self.path(name), encoding="utf-8") as file:
            return file.read()


class Terminal:
    """A command in a tmux terminal of its own, which stays to tell the exit status."""

    def __init__(self, folder, command):
        # The server's socket in the folder, which goes with it.
        self.socket = folder.path(".tmux")
        self.status = folder.path(".status")
        if os.path.exists(self.status):
            os.remove(self.status)
        script = folder.path(".pane.sh")
        with open(script, "w", encoding="utf-8") as file:
            file.write(f"export TERM=screen-256color LANG=C.UTF-8 LC_ALL=C.UTF-8\n"
                       f"{command}\necho $? > {self.status}\nsleep 600\n")
        self.tmux("new-session", "-d", "-x", "120", "-y", "40", "-c", folder.root,
                  "bash " + script, env=folder.env)

    def tmux(self, *arguments, env=None):
        return subprocess.run(["tmux", "-u", "-f", "/dev/null", "-S", self.socket, *arguments],
                              capture_output=True, text=True, env=env, check=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def wait_for(self, text):
        deadline = time.monotonic() + SCREEN_SECONDS
        while text not in self.screen():
            if time.monotonic() > deadline:
                raise Failure(f"the terminal never shows '{text}'; it shows:\n{self.screen()}")
            time.sleep(0.05)

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def exit_status(self):
        deadline = time.monotonic() + SCREEN_SECONDS
        while not os.path.exists(self.status) or not open(self.status).read().strip():
            if time.monotonic() > deadline:
                raise Failure(f"the program never ended; the terminal shows:\n{self.screen()}")
            time.sleep(0.05)
        return int(open(self.status).read())

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def leaves_with_escape(folder, command, steps=()):
    """Runs `command` in a terminal, which must show the banner's first prompt; then each
    (key, text) step presses the key and waits for the text; Esc must end it with status 0."""
    terminal = Terminal(folder, command)
    try:
        terminal.wait_for("Prvy hrac:")
        for key, text in steps:
            terminal.keys(key)
            terminal.wait_for(text)
        terminal.keys("Escape")
        status = terminal.exit_status()
        if status != 0:
            raise Failure(f"'{command}' ended with status {status}")
    finally:
        terminal.close()


# The package tools' stand-ins: dpkg-query finds every package but those in MISSING,
# apt-get and sudo write down what they are asked, id tells the UID asked for.
STAND_INS = {
    "dpkg-query": """#!/bin/sh
for package; do :; done
for missing in $MISSING; do
  [ "$missing" = "$package" ] && { echo "no packages found matching $package" >&2; exit 1; }
done
printf 'install ok installed'
""",
    "apt-get": '#!/bin/sh\necho "apt-get $DEBIAN_FRONTEND $*" >> "$CALLS"\n',
    "sudo": '#!/bin/sh\necho sudo >> "$CALLS"\nexec "$@"\n',
    "id": '#!/bin/sh\necho "$USER_ID"\n',
}


def install(folder, command, missing, user_id, with_sudo=True):
    """The install step run with the stand-ins: its exit status, output and the calls made."""
    tools = tempfile.mkdtemp(dir=folder.root)
    for name, text in STAND_INS.items():
        if name == "sudo" and not with_sudo:
            continue
        with open(os.path.join(tools, name), "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(os.path.join(tools, name), 0o755)
    for name in ("bash", "env"):
        os.symlink(shutil.which(name), os.path.join(tools, name))
    calls = os.path.join(tools, "calls")
    open(calls, "w").close()
    env = {"PATH": tools, "MISSING": " ".join(missing), "USER_ID": str(user_id), "CALLS": calls}
    result = folder.run(command, env)
    with open(calls, encoding="utf-8") as file:
        return result, file.read().splitlines()


def check_install(folder, command, packages):
    """The install step installs what is missing and nothing else, through sudo when not
    root, with an update first and no question; with nothing missing it does nothing."""
    result, calls = install(folder, command, [], 0)
    if result.returncode != 0 or calls:
        raise Failure(f"'{command}' with everything installed: status {result.returncode}, "
                      f"calls {calls}")
    missing = ["libsdl2-dev", "chromium"]
    wanted = [package for package in missing if package in packages]
    quiet = "-y -qq --no-install-recommends"
    for user_id, through in ((1000, ["sudo"]), (0, [])):
        result, calls = install(folder, command, missing, user_id)
        expected = through + ["apt-get noninteractive update -qq"] + through + [
            f"apt-get noninteractive install {quiet} {' '.join(wanted)}"]
        if result.returncode != 0 or calls != expected:
            raise Failure(f"'{command}' with {missing} missing as user {user_id}: status "
                          f"{result.returncode}, calls {calls}, expected {expected}")
    result = folder.run(command + " --bogus")
    if result.returncode != 2 or "usage" not in result.stderr:
        raise Failure(f"'{command} --bogus': status {result.returncode}, said {result.stderr!r}")
    result, calls = install(folder, command, missing, 1000, with_sudo=False)
    if result.returncode == 0 or calls or "root" not in result.stderr:
        raise Failure(f"'{command}' as a user without sudo: status {result.returncode}, "
                      f"calls {calls}, said {result.stderr!r}")


def top_command(name, block):
    parts = block.split(" && ")
    if len(parts) != 4 or not parts[0].startswith("scripts/install-deps"):
        raise Failure(f"example {name}: not 'scripts/install-deps ... && configure && build && "
                      f"run' any more; update this test")
    return parts


def listed(folder, install_command):
    return folder.succeed(install_command + " --list").stdout.split()


def check_play(folder, block, seen):
    install_step, configure, build, game = top_command("play", block)
    seen["configure"] = configure
    packages = listed(folder, install_step)
    test_only = set(listed(folder, "scripts/install-deps --tests")) - set(packages)
    if "chromium" not in test_only or "g++" not in packages:
        raise Failure(f"the play command's packages {packages}: the compiler is needed, the "
                      f"browser only by the tests")
    check_install(folder, install_step, packages)
    if not build.startswith("cmake --build build"):
        raise Failure(f"the play command builds with '{build}'")
    leaves_with_escape(folder, game)


def check_test(folder, block, seen):
    install_step, configure, build, suite = top_command("test", block)
    if configure != seen.get("configure"):
        raise Failure("the test command configures the build otherwise than the play command, "
                      "so that the second rebuilds everything")
    packages = listed(folder, install_step)
    check_install(folder, install_step, packages)
    if build != "cmake --build build" or not suite.startswith("ctest --test-dir build"):
        raise Failure(f"the test command does not build everything and run every test: {block}")


def game_lines(text):
    return [line for line in text.splitlines() if line.startswith('{"match"')]


def check_arena_run(folder, block, seen):
    # Every computer player in a round robin, so many matches a pairing, two games a match.
    result = folder.succeed(small("arena-run", block, [(r"--matches 1000\b", "--matches 3")]))
    pairings = 6 * 5 // 2
    games = game_lines(folder.read("games.jsonl"))
    pgn_games = folder.read("games.pgn").count("[Event ")
    if len(games) != pairings * 3 * 2 or pgn_games != len(games):
        raise Failure(f"the run wrote {len(games)} records and {pgn_games} PGN games")
    summary = json.loads(folder.read("summary.json"))
    if not summary or "Crosstable" not in result.stdout:
        raise Failure(f"the run's summary: {result.stdout[:400]}")
    seen["games"] = len(games)


def check_merge(folder, block, seen):
    # The shards of one run, where the command looks for them, merged into each output it
    # names, are the run played in one piece.
    shards = re.search(r"mill-arena merge (\S*\*\S*)", block)
    outputs = dict(re.findall(r"--(records|pgn|json) (\S+)", block))
    if not shards or not outputs:
        raise Failure(f"example merge: no 'mill-arena merge SHARDS --records/--pgn/--json' in "
                      f"'{block}' any more; update this test")
    options = "--seed 42 --matches 5 --teams 1,4,6"
    os.makedirs(os.path.dirname(folder.path(shards.group(1))), exist_ok=True)
    for shard in (1, 2, 3):
        name = shards.group(1).replace("*", str(shard), 1)
        folder.succeed(f"mill-arena {options} --shard {shard}/3 --records {name}")
    whole = " ".join(f"--{kind} whole.{kind}" for kind in outputs)
    folder.succeed(f"mill-arena {options} {whole}")
    folder.succeed(block)
    for kind, name in outputs.items():
        if folder.read(name) != folder.read(f"whole.{kind}"):
            raise Failure(f"the merged {name} is not the run played in one piece")


def check_solve(folder, block, seen):
    block = small("solve", block, [(r"mill-solve ", "mill-solve --tables tables --stones 3 "
                                                   "--move-limit 12 ")])
    solve, by_points, by_records, verify = commands(block)
    folder.succeed(solve)
    if not os.listdir(folder.path("tables")):
        raise Failure("mill-solve wrote no tables")
    shown = folder.succeed(by_points).stdout
    if "a b c d e f g" not in shown:
        raise Failure(f"probe shows no board: {shown}")
    if folder.succeed(by_records).stdout != shown:
        raise Failure(f"'{by_points}' and '{by_records}' are said to be the same position")
    folder.succeed(verify)


def check_replay(folder, block, seen):
    terminal = Terminal(folder, block)
    try:
        game = int(re.search(r"--game (\d+)", block).group(1))
        terminal.wait_for(f"Game {game} of {seen['games']}")
        terminal.keys("Escape")
        if terminal.exit_status() != 0:
            raise Failure(f"'{block}' did not end with status 0 on Esc")
    finally:
        terminal.close()


def check_players(folder, block, seen):
    *before, game = commands(small("players", block, [(r"mill-arena ", "mill-arena --matches 2 ")]))
    for command in before:
        result = folder.succeed(command)
    arena = before[-1]
    name = re.search(r"--player (\w+)=", arena).group(1)
    logs = re.search(r"--player-logs (\S+)", arena).group(1)
    if f"8 {name}" not in result.stdout or not os.path.isfile(folder.path(f"{logs}/{name}.log")):
        raise Failure(f"the gauntlet of {name}: no team 8 {name} in the summary or no log")
    # The player takes key 8 at the first prompt, which then asks for the second player.
    leaves_with_escape(folder, game, [("8", "Druhy hrac:")])


CHECKS = {
    "play": check_play,
    "test": check_test,
    "arena-run": check_arena_run,
    "merge": check_merge,
    "solve": check_solve,
    "replay": check_replay,
    "players": check_players,
}


def main():
    if len(sys.argv) != 3:
        print("usage: readme_commands.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        return 2
    source, build = (os.path.abspath(path) for path in sys.argv[1:])
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        return SKIPPED
    with open(os.path.join(source, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    found = examples(readme)
    for line in unmarked(readme):
        print(f"not run (no mark): {line}")
    names = [name for name, _ in found]
    # The two commands at the top are what CI runs; any other example may have been
    # rewritten without its mark, which shows among those not run.
    failures = [f"README has no example {name}" for name in ("play", "test") if name not in names]
    for name in CHECKS:
        if name not in names:
            print(f"not found: the example {name}")
    failures += [f"README's example {name} has no checks here" for name in names
                 if name not in CHECKS]
    seen = {}
    with tempfile.TemporaryDirectory() as root:
        folder = Folder(source, build, root)
        for name, block in found:
            if name not in CHECKS:
                continue
            started = time.monotonic()
            try:
                CHECKS[name](folder, block, seen)
                print(f"ok   {name} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception as failure:  # a failed check, or a broken one: both are reported
                failures.append(f"{name}: {failure}")
                print(f"FAIL {name}", flush=True)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
