// The page's charts, drawn in SVG: the ratings with their intervals, how each team's games
// ended, and each sequential test's ratio between its bounds.

// A step for the axis that gives about `count` ticks over `span`.
function tickStep(span, count) {
  const rough = span / count;
  const power = Math.pow(10, Math.floor(Math.log10(rough)));
  for (const factor of [1, 2, 5, 10]) {
    if (factor * power >= rough) {
      return factor * power;
    }
  }
  return 10 * power;
}

// Both charts have a row per team, its name on the left.
const ChartLabelWidth = 190;
const ChartRowHeight = 26;

function chartSvg(width, height, label) {
  return svg("svg", { viewBox: `0 0 ${width} ${height}`, width, height, role: "img",
    "aria-label": label });
}

function labelAt(text, middle) {
  return svg("text", { x: ChartLabelWidth - 10, y: middle + 4, "text-anchor": "end" }, text);
}

function rowLabel(team, middle) {
  return labelAt(shortName(team), middle);
}

// A chart of `rows` rows on one scale from `low` to `high` (values past them pushed `pad`
// further out): where a value lies, the middle of a row, and a line across every row
// at a value, with its text above.
function scaleChart(rows, low, high, pad, label) {
  const plotWidth = 560;
  const top = 24;
  const width = ChartLabelWidth + plotWidth + 70;
  const height = top + ChartRowHeight * rows + 10;
  const from = low - pad;
  const to = high + pad;
  const chart = chartSvg(width, height, label);
  const x = (value) => ChartLabelWidth + ((value - from) / (to - from)) * plotWidth;
  return {
    chart, from, to, x,
    rowMiddle: (index) => top + ChartRowHeight * index + ChartRowHeight / 2,
    mark(value, className, text) {
      chart.appendChild(svg("line", { x1: x(value), x2: x(value), y1: top - 6,
        y2: height - 10, class: className }));
      chart.appendChild(svg("text", { x: x(value), y: top - 10, "text-anchor": "middle",
        class: "tick" }, text));
    },
  };
}

// ---- ratings --------------------------------------------------------------------------

function drawRatingsChart(ratings) {
  const holder = document.getElementById("ratings-chart");
  holder.replaceChildren();
  if (ratings.length === 0) {
    return;
  }
  const low = Math.min(0, ...ratings.map((rating) => rating.low));
  const high = Math.max(0, ...ratings.map((rating) => rating.high));
  const scale = scaleChart(ratings.length, low, high, Math.max(10, (high - low) * 0.05),
    "ratings with their 95% intervals");
  const { chart, x } = scale;
  const step = tickStep(scale.to - scale.from, 8);
  for (let index = Math.ceil(scale.from / step); index * step <= scale.to; ++index) {
    const tick = index * step;
    scale.mark(tick, tick === 0 ? "axis" : "grid", signed(tick).replace(".0", ""));
  }
  ratings.forEach((rating, index) => {
    const y = scale.rowMiddle(index);
    const row = svg("g", { "data-team": rating.team });
    row.appendChild(svg("title", {}, `${teamName(rating.team)}: ${signed(rating.elo)} ` +
      `(${signed(rating.low)} .. ${signed(rating.high)})`));
    row.appendChild(rowLabel(rating.team, y));
    row.appendChild(svg("line", { x1: x(rating.low), x2: x(rating.high), y1: y, y2: y,
      class: "interval" }));
    row.appendChild(svg("circle", { cx: x(rating.elo), cy: y, r: 5, class: "estimate" }));
    row.appendChild(svg("text", { x: x(rating.high) + 8, y: y + 4 }, signed(rating.elo)));
    chart.appendChild(row);
  });
  holder.appendChild(chart);
}

// ---- how the games ended --------------------------------------------------------------

const EndKinds = [
  { label: "won by own mill", colour: "#2e7d32", count: (entry) => entry.millWins },
  { label: "won by the opponent's foul", colour: "#8bc34a", count: (entry) => entry.foulWins },
  { label: "drawn at the move limit", colour: "#b0b7c0", count: (entry) => entry.limitDraws },
  { label: "stopped", colour: "#f0a020", count: (entry) => entry.stoppedGames },
  { label: "lost to the opponent's mill", colour: "#c62828", count: (entry) => entry.millLosses },
  { label: "lost by own foul", colour: "#f48fb1", count: (entry) => total(entry.foulLosses) },
  // Only players in other programs forfeit, and only runs with a forfeit show these.
  { label: "won by the opponent's forfeit", colour: "#4db6ac", forfeit: true,
    count: (entry) => entry.forfeitWins || 0 },
  { label: "lost by own forfeit", colour: "#7e57c2", forfeit: true,
    count: (entry) => total(entry.forfeitLosses) },
].filter((kind) => !kind.forfeit ||
  (summary.teams || []).some((entry) => entry.forfeitWins !== undefined));

function drawEndsChart() {
  const holder = document.getElementById("ends-chart");
  holder.replaceChildren();
  const teams = (summary.teams || []).filter((entry) => entry.games > 0);
  if (teams.length === 0) {
    return;
  }
  const plotWidth = 600;
  const top = 44;
  const width = ChartLabelWidth + plotWidth + 20;
  const height = top + ChartRowHeight * teams.length + 6;
  const chart = chartSvg(width, height, "games by how they ended, per team");
  let legendX = 0;
  EndKinds.forEach((kind, index) => {
    const y = index < 3 ? 4 : 22;
    if (index === 3) {
      legendX = 0;
    }
    chart.appendChild(svg("rect", { x: legendX, y, width: 12, height: 12, fill: kind.colour }));
    chart.appendChild(svg("text", { x: legendX + 17, y: y + 11 }, kind.label));
    legendX += 250;
  });
  teams.forEach((entry, index) => {
    const y = top + ChartRowHeight * index;
    const row = svg("g", { "data-team": entry.team });
    row.appendChild(rowLabel(entry.team, y + ChartRowHeight / 2 - 2));
    let at = ChartLabelWidth;
    for (const kind of EndKinds) {
      const count = kind.count(entry) || 0;
      const share = count / entry.games;
      const part = svg("rect", { x: at, y: y + 3, width: share * plotWidth,
        height: ChartRowHeight - 6, fill: kind.colour, "data-kind": kind.label,
        "data-count": count });
      part.appendChild(svg("title", {},
        `${teamName(entry.team)}: ${grouped(count)} ${kind.label} (${percent(share)})`));
      row.appendChild(part);
      at += share * plotWidth;
    }
    chart.appendChild(row);
  });
  holder.appendChild(chart);
}

// ---- the sequential test --------------------------------------------------------------

// Each test's ratio as a bar from 0, between the bounds that decide it.
function drawTestChart(test, tests) {
  const holder = document.getElementById("sprt-chart");
  holder.replaceChildren();
  if (tests.length === 0) {
    return;
  }
  const low = Math.min(test.lower, ...tests.map((entry) => entry.llr));
  const high = Math.max(test.upper, ...tests.map((entry) => entry.llr));
  // Room beside the bars for their figures.
  const scale = scaleChart(tests.length, low, high, (high - low) * 0.16,
    "log-likelihood ratio of each test against its bounds");
  const { chart, x } = scale;
  scale.mark(0, "axis", "0");
  scale.mark(test.lower, "bound", "H0 " + signed(test.lower, 3));
  scale.mark(test.upper, "bound", "H1 " + signed(test.upper, 3));
  tests.forEach((entry, index) => {
    const y = scale.rowMiddle(index);
    const verdict = verdictOf(entry);
    const row = svg("g", { "data-first": entry.first, "data-second": entry.second });
    row.appendChild(svg("title", {}, `${pairingLabel(entry.first, entry.second)}: LLR ` +
      `${signed(entry.llr, 3)} after ${entry.matches} matches, ${verdict.text(
        teamName(entry.first))}`));
    row.appendChild(labelAt(shortName(entry.first) + " \u2013 " + shortName(entry.second), y));
    const from = Math.min(x(0), x(entry.llr));
    row.appendChild(svg("rect", { x: from, y: y - 7, height: 14,
      width: Math.max(1, Math.abs(x(entry.llr) - x(0))), class: "llr " + verdict.className }));
    const right = entry.llr >= 0;
    row.appendChild(svg("text", { x: x(entry.llr) + (right ? 6 : -6), y: y + 4,
      "text-anchor": right ? "start" : "end" }, signed(entry.llr, 3)));
    chart.appendChild(row);
  });
  holder.appendChild(chart);
}
