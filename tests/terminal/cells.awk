# Reads a screen as `tmux capture-pane -e -p` writes it and prints one line per cell of
# the screen row `row` (0 at the top): its column, foreground and background colour numbers
# ("d" for the terminal's default) and whether it holds anything but a blank.
# Run with LC_ALL=C, so that the bytes of a UTF-8 character are taken one by one.
function applySgr(parameters,    parts, count, k, value) {
  if (parameters == "") {
    foreground = "d"
    background = "d"
    return
  }
  count = split(parameters, parts, ";")
  for (k = 1; k <= count; k++) {
    value = parts[k] + 0
    if (value == 0) {
      foreground = "d"
      background = "d"
    } else if (value == 38 && parts[k + 1] == 5) {
      foreground = parts[k + 2]
      k += 2
    } else if (value == 48 && parts[k + 1] == 5) {
      background = parts[k + 2]
      k += 2
    } else if (value >= 30 && value <= 37) {
      foreground = value - 30
    } else if (value >= 90 && value <= 97) {
      foreground = value - 90 + 8
    } else if (value >= 40 && value <= 47) {
      background = value - 40
    } else if (value >= 100 && value <= 107) {
      background = value - 100 + 8
    } else if (value == 39) {
      foreground = "d"
    } else if (value == 49) {
      background = "d"
    }
  }
}

BEGIN {
  foreground = "d"
  background = "d"
}

{
  # The colours carry over from one line to the next, as capture-pane writes them.
  line = $0
  column = 0
  i = 1
  n = length(line)
  while (i <= n) {
    c = substr(line, i, 1)
    if (c == "\033") {
      end = index(substr(line, i), "m")
      applySgr(substr(line, i + 2, end - 3))
      i += end
      continue
    }
    j = i + 1
    while (j <= n && substr(line, j, 1) >= "\200" && substr(line, j, 1) < "\300") {
      j++
    }
    if (NR - 1 == row) {
      print column, foreground, background, (c == " " ? "blank" : "mark")
    }
    column++
    i = j
  }
}
