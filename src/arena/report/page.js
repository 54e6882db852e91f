"use strict";

// Draws the report from the data the program put in the page: the run's summary, the board's
// point positions and the games kept for the viewer. Every text from the data goes in as
// text, never as markup.
(function () {
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const summary = data.summary;
  const SvgNamespace = "http://www.w3.org/2000/svg";

  // The game: moves 1 to 18 place a stone, later moves slide one.
  const LastPlacingMove = 18;
  // The picture's palette: black, light green (side 1), light red (side 2), yellow.
  const Palette = ["#000000", "#55ff55", "#ff5555", "#ffff55"];
  // A point is a circle of radius 5 columns; the mode's pixels are 5 : 6, so it reaches
  // 4 rows up and down, and a drawn segment stops that short of a point's centre.
  const PointRadius = 5;
  const PointRows = 4;
  const PixelAspect = 5 / 6;
  const StatusTop = 191;
  const StatusTextX = 8;
  const MarkColour = "#ffffff";
  const FoulColour = "#ff55ff";
  // Points as the records name them: files a to g from the left, ranks 1 to 7 from the bottom.
  const PointNames = (data.board && data.board.names) || [];
  const PointsPerRing = 8;
  const Rings = 3;

  // Points are 8 * ring + position, positions 1..8 going round from the top-left corner;
  // the odd positions are corners, the even ones the middles of the sides.
  function ringPairs() {
    const pairs = [];
    for (let ring = 0; ring < Rings; ++ring) {
      for (let position = 1; position <= PointsPerRing; ++position) {
        pairs.push([ring * PointsPerRing + position,
          ring * PointsPerRing + (position % PointsPerRing) + 1]);
      }
    }
    for (let middle = 2; middle <= PointsPerRing; middle += 2) {
      for (let ring = 0; ring + 1 < Rings; ++ring) {
        pairs.push([ring * PointsPerRing + middle, (ring + 1) * PointsPerRing + middle]);
      }
    }
    return pairs;
  }

  // The three points of every line that makes a mill: the sides of each ring and the four
  // lines across the rings.
  function millLines() {
    const lines = [];
    for (let ring = 0; ring < Rings; ++ring) {
      for (let corner = 1; corner < PointsPerRing; corner += 2) {
        const base = ring * PointsPerRing;
        lines.push([base + corner, base + corner + 1, base + ((corner + 1) % PointsPerRing) + 1]);
      }
    }
    for (let middle = 2; middle <= PointsPerRing; middle += 2) {
      lines.push([middle, middle + PointsPerRing, middle + 2 * PointsPerRing]);
    }
    return lines;
  }

  const Joins = ringPairs();
  const MillLines = millLines();

  // ---- small helpers ------------------------------------------------------------------

  function element(tag, attributes, text) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      node.setAttribute(name, value);
    }
    if (text !== undefined) {
      node.textContent = text;
    }
    return node;
  }

  function svg(tag, attributes, text) {
    const node = document.createElementNS(SvgNamespace, tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      node.setAttribute(name, String(value));
    }
    if (text !== undefined) {
      node.textContent = text;
    }
    return node;
  }

  function grouped(number) {
    return Number(number).toLocaleString("en-US");
  }

  // A number with `digits` decimals, rounded as the text summary rounds it: to the nearest,
  // a value exactly halfway to the even digit, and a negative zero with its sign.
  function fixed(number, digits) {
    const negative = number < 0 || Object.is(number, -0);
    const magnitude = Math.abs(number);
    let text = magnitude.toFixed(digits);
    // toFixed takes a value exactly halfway away from zero; its exact digits tell a tie.
    const exact = magnitude.toFixed(100);
    const cut = exact.indexOf(".") + 1 + digits;
    if (/^50*$/.test(exact.slice(cut))) {
      const lower = exact.slice(0, digits === 0 ? cut - 1 : cut);
      if (Number(lower[lower.length - 1]) % 2 === 0) {
        text = lower;
      }
    }
    return (negative ? "-" : "") + text;
  }

  function signed(number, digits = 1) {
    const text = fixed(number, digits);
    return text.startsWith("-") ? text : "+" + text;
  }

  function percent(share) {
    return fixed(100 * share, 1) + "%";
  }

  // A value of the summary as a table shows it: whole numbers as they are, others with at
  // most three decimals.
  function shown(value) {
    if (typeof value === "number") {
      return Number.isInteger(value) ? String(value) : String(Number(value.toFixed(3)));
    }
    if (typeof value === "boolean") {
      return value ? "yes" : "no";
    }
    if (value === null || value === undefined) {
      return "";
    }
    return typeof value === "object" ? JSON.stringify(value) : String(value);
  }

  // "averageLength" -> "average length".
  function words(key) {
    return key.replace(/([a-z0-9])([A-Z])/g, "$1 $2").toLowerCase();
  }

  function tableRow(cells, header) {
    const row = element("tr");
    for (const cell of cells) {
      const node = element(header ? "th" : "td", cell.attributes, cell.text);
      if (cell.className) {
        node.className = cell.className;
      }
      if (cell.background) {
        node.style.background = cell.background;
      }
      row.appendChild(node);
    }
    return row;
  }

  function fillTable(table, headers, rows) {
    table.replaceChildren();
    const head = element("thead");
    head.appendChild(tableRow(headers, true));
    const body = element("tbody");
    for (const row of rows) {
      body.appendChild(tableRow(row, false));
    }
    table.append(head, body);
  }

  // ---- teams ---------------------------------------------------------------------------

  const teamEntries = new Map((summary.teams || []).map((entry) => [entry.team, entry]));
  const teamOrder = (summary.teams || []).map((entry) => entry.team);

  function teamName(team) {
    const entry = teamEntries.get(team);
    if (entry && typeof entry.name === "string" && entry.name !== "") {
      return entry.name;
    }
    return "Team " + team;
  }

  // A name short enough for a chart's label column.
  const ChartNameLength = 22;
  function shortName(team) {
    const name = teamName(team);
    return name.length <= ChartNameLength ? name : name.slice(0, ChartNameLength - 1) + "\u2026";
  }

  function nameCell(team) {
    const name = teamName(team);
    return { text: name, className: "name", attributes: { title: name } };
  }

  // ---- run facts -----------------------------------------------------------------------

  function showFacts() {
    const parts = [
      grouped(summary.matches) + " of " + grouped(summary.plannedMatches) + " matches",
      grouped(summary.games) + " games",
      "seed " + (data.seed || summary.seed),
    ];
    let text = parts.join(" \u00b7 ");
    if (summary.interrupted) {
      text += " \u00b7 interrupted before the end";
    } else if (summary.sprt && summary.sprt.stoppedRun) {
      text += " \u00b7 stopped: the sequential test decided";
    }
    document.getElementById("run-facts").textContent = text;
  }

  // ---- crosstable ----------------------------------------------------------------------

  // A light background from red (no points) through white to green (every point).
  function scoreTint(share) {
    const strength = Math.round(Math.abs(share - 0.5) * 2 * 20);
    return share >= 0.5 ? `hsl(130 45% ${100 - strength}%)` : `hsl(0 60% ${100 - strength}%)`;
  }

  function showCrosstable() {
    const cells = new Map();
    for (const cell of summary.crosstable || []) {
      cells.set(cell.team + ":" + cell.opponent, cell);
    }
    const headers = [{ text: "team", className: "name" }];
    for (const opponent of teamOrder) {
      const name = teamName(opponent);
      headers.push({ text: name, className: "opponent", attributes: { title: name } });
    }
    headers.push({ text: "points" }, { text: "games" }, { text: "score" });
    const rows = teamOrder.map((team) => {
      const row = [nameCell(team)];
      let points = 0;
      let games = 0;
      for (const opponent of teamOrder) {
        const cell = cells.get(team + ":" + opponent);
        const place = { "data-team": team, "data-opponent": opponent };
        if (opponent === team || !cell || cell.games === 0) {
          row.push({ text: ".", className: "self", attributes: place });
          continue;
        }
        points += cell.points;
        games += cell.games;
        place.title = cell.points.toFixed(1) + " of " + cell.games + " games";
        row.push({ text: cell.points.toFixed(1), attributes: place,
          background: scoreTint(cell.points / cell.games) });
      }
      row.push({ text: points.toFixed(1), attributes: { "data-total": "points" } },
        { text: String(games), attributes: { "data-total": "games" } },
        { text: games === 0 ? "" : percent(points / games),
          attributes: { "data-total": "score" } });
      return row;
    });
    fillTable(document.getElementById("crosstable"), headers, rows);
  }

  // ---- ratings -------------------------------------------------------------------------

  function showRatings() {
    const ratings = (summary.ratings && summary.ratings.teams) || [];
    const headers = [{ text: "rank" }, { text: "team", className: "name" }, { text: "elo" },
      { text: "95% interval" }, { text: "games" }, { text: "score" }];
    const rows = ratings.map((rating, index) => [
      { text: String(index + 1) }, nameCell(rating.team), { text: signed(rating.elo) },
      { text: signed(rating.low) + " .. " + signed(rating.high) }, { text: String(rating.games) },
      { text: percent(rating.score) }]);
    fillTable(document.getElementById("ratings"), headers, rows);
    const notes = [];
    if (ratings.length === 0) {
      notes.push("No team has met another, so there is nothing to rate.");
    }
    if (summary.ratings && summary.ratings.regularised) {
      notes.push("A team won or lost every game against some of the others, which alone would " +
        "rate it without bound; one drawn game per pairing was added to keep the ratings finite.");
    }
    document.getElementById("ratings-note").textContent = notes.join(" ");
    drawRatingsChart(ratings);
  }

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

  // ---- how the games ended -------------------------------------------------------------

  function total(object) {
    return Object.values(object || {}).reduce((sum, count) => sum + count, 0);
  }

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

  // The per-team table: the columns every summary has, then whatever else the summary tells
  // about each team (an object's members as columns of their own).
  const KnownTeamColumns = [
    { key: "games", label: "games" },
    { label: "wins", value: (entry) => entry.millWins + entry.foulWins + (entry.forfeitWins || 0) },
    { key: "millWins", label: "by mill" },
    { key: "foulWins", label: "by foul" },
    { label: "losses",
      value: (entry) => entry.millLosses + total(entry.foulLosses) + total(entry.forfeitLosses) },
    { key: "millLosses", label: "to mills" },
    { label: "own fouls", value: (entry) => total(entry.foulLosses) },
    { label: "draws", value: (entry) => entry.limitDraws + entry.stoppedGames },
    { key: "limitDraws", label: "at limit" },
    { key: "stoppedGames", label: "stopped" },
    { key: "averageLength", label: "avg moves",
      value: (entry) => (typeof entry.averageLength === "number"
        ? entry.averageLength.toFixed(1) : "") },
  ];

  // Every member any team has, in the order first met; an object's members under its key.
  function teamFields() {
    const fields = new Map();
    for (const entry of summary.teams || []) {
      for (const [key, value] of Object.entries(entry)) {
        const members = fields.get(key) || new Set();
        if (value !== null && typeof value === "object" && !Array.isArray(value)) {
          Object.keys(value).forEach((member) => members.add(member));
        }
        fields.set(key, members);
      }
    }
    return fields;
  }

  function teamColumns() {
    const columns = KnownTeamColumns.slice();
    const taken = new Set(["team", "name", "foulLosses", "stalls"]);
    for (const column of KnownTeamColumns) {
      taken.add(column.key);
    }
    const fields = teamFields();
    for (const kind of fields.get("foulLosses") || []) {
      columns.push({ label: kind, value: (entry) => shown((entry.foulLosses || {})[kind]) });
    }
    columns.push({ key: "stalls", label: "stuck" });
    for (const [key, members] of fields) {
      if (taken.has(key)) {
        continue;
      }
      if (members.size > 0) {
        for (const member of members) {
          columns.push({ label: words(key) + ": " + words(member), extra: true,
            value: (entry) => shown((entry[key] || {})[member]) });
        }
      } else {
        columns.push({ label: words(key), extra: true, value: (entry) => shown(entry[key]) });
      }
    }
    return columns;
  }

  function showTeams() {
    const columns = teamColumns();
    const headers = [{ text: "team", className: "name" }].concat(columns.map((column) => ({
      text: column.label, attributes: column.extra ? { "data-extra": "" } : {} })));
    const rows = (summary.teams || []).map((entry) => [nameCell(entry.team)].concat(
      columns.map((column) => ({
        text: column.value ? String(column.value(entry)) : shown(entry[column.key]) }))));
    fillTable(document.getElementById("teams"), headers, rows);
    drawEndsChart();
  }

  // ---- pairings ------------------------------------------------------------------------

  function pairingLabel(first, second) {
    return teamName(first) + " \u2013 " + teamName(second);
  }

  function pairingCell(first, second) {
    const label = pairingLabel(first, second);
    return { text: label, className: "name", attributes: { title: label } };
  }

  function showPairings() {
    const headers = ["pairing", "games", "won", "drawn", "lost", "matches", "victories",
      "drawn", "defeats"].map((text, index) => ({ text, className: index === 0 ? "name" : "" }));
    const rows = (summary.pairings || []).map((pairing) =>
      [pairingCell(pairing.first, pairing.second)].concat(
        [pairing.games, pairing.firstWins, pairing.draws, pairing.secondWins, pairing.matches,
          pairing.firstVictories, pairing.drawnMatches, pairing.secondVictories]
          .map((count) => ({ text: shown(count) }))));
    fillTable(document.getElementById("pairings"), headers, rows);
  }

  // ---- pairs ---------------------------------------------------------------------------

  // The summary writes an infinite figure as null, JSON having no infinities. An Elo is
  // infinite only where a share of the points reaches 0 or 1. When every match scored the
  // same there is no spread, and each infinite figure lies on the side the score leans to;
  // otherwise only an end of an interval is, the low end downwards and the high end upwards.
  function infinityOf(pairs, key) {
    const upwards = pairs.variance > 0 ? key.endsWith("High") : pairs.score > 0.5;
    return upwards ? "+inf" : "-inf";
  }

  function eloFigure(pairs, key) {
    return typeof pairs[key] === "number" ? signed(pairs[key]) : infinityOf(pairs, key);
  }

  function eloInterval(pairs, low, high) {
    return eloFigure(pairs, low) + " .. " + eloFigure(pairs, high);
  }

  const PairColumns = [
    { label: "score", value: (pairs) => fixed(pairs.score, 3) },
    { label: "elo", value: (pairs) => eloFigure(pairs, "elo") },
    { label: "95% interval", value: (pairs) => eloInterval(pairs, "eloLow", "eloHigh") },
    { label: "nelo", value: (pairs) => eloFigure(pairs, "normalizedElo") },
    { label: "95% interval",
      value: (pairs) => eloInterval(pairs, "normalizedLow", "normalizedHigh") },
    { label: "los", value: (pairs) => fixed(pairs.superiority, 3) },
    { label: "draws", value: (pairs) => fixed(pairs.drawRatio, 3) },
  ];

  function showPairs() {
    const pairings = (summary.pairings || []).filter((pairing) =>
      Array.isArray(pairing.pairScores));
    document.getElementById("pairs-section").hidden = pairings.length === 0;
    const headers = [{ text: "pairing", className: "name" }].concat(
      ["0", "\u00bd", "1", "1\u00bd", "2"].map((text) => ({ text })),
      PairColumns.map((column) => ({ text: column.label })));
    const rows = pairings.map((pairing) => {
      const pairs = pairing.pairs;
      return [pairingCell(pairing.first, pairing.second)].concat(
        pairing.pairScores.map((count) => ({ text: shown(count) })),
        // A summary without the figures still shows the counts.
        PairColumns.map((column) => ({ text: pairs ? column.value(pairs) : "" })));
    });
    fillTable(document.getElementById("pairs"), headers, rows);
  }

  // ---- the sequential test -------------------------------------------------------------

  const Verdicts = {
    H1: { className: "h1", text: (name) => "H1 accepted: " + name +
      " is stronger by at least elo1" },
    H0: { className: "h0", text: (name) => "H0 accepted: " + name +
      " is stronger by at most elo0" },
  };
  const NoVerdict = { className: "none", text: () => "none yet" };

  function verdictOf(test) {
    return Verdicts[test.verdict] || NoVerdict;
  }

  function showSequentialTest() {
    const test = summary.sprt;
    document.getElementById("sprt-section").hidden = !test;
    if (!test) {
      return;
    }
    const tests = test.pairings || [];
    const model = test.model === "logistic" ? "Elo" : "normalised Elo";
    document.getElementById("sprt-settings").textContent =
      `A test on each pairing's matches, ${test.settings}. H0: the first team is stronger by ` +
      `at most elo0 (${shown(test.elo0)} ${model}); H1: by at least elo1 ` +
      `(${shown(test.elo1)}). The log-likelihood ratio of H1 against H0 accepts H0 at ` +
      `${signed(test.lower, 3)} or below and H1 at ${signed(test.upper, 3)} or above.`;
    const headline = document.getElementById("sprt-verdict");
    headline.replaceChildren();
    if (tests.length === 1) {
      const verdict = verdictOf(tests[0]);
      headline.append(element("span", { class: "verdict " + verdict.className },
        verdict.text(teamName(tests[0].first))),
      document.createTextNode(` after ${grouped(tests[0].matches)} matches, LLR ` +
        signed(tests[0].llr, 3)));
    }
    const headers = [{ text: "pairing", className: "name" }, { text: "matches" },
      { text: "LLR" }, { text: "bounds" }, { text: "verdict", className: "text" }];
    const rows = tests.map((entry) => {
      const verdict = verdictOf(entry);
      return [pairingCell(entry.first, entry.second), { text: shown(entry.matches) },
        { text: signed(entry.llr, 3) },
        { text: signed(test.lower, 3) + " .. " + signed(test.upper, 3) },
        { text: verdict.text(teamName(entry.first)), className: "text verdict " +
          verdict.className }];
    });
    fillTable(document.getElementById("sprt"), headers, rows);
    document.getElementById("sprt-note").textContent = test.stoppedRun
      ? "The run stopped when every test had its verdict." : "";
    drawTestChart(test, tests);
  }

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

  // ---- games ---------------------------------------------------------------------------

  const games = data.games || [];
  const kept = data.kept || {};
  const points = (data.board && data.board.points) || [];

  function moveCount(game) {
    return game.answers.length / 2;
  }

  function answerOf(game, index) {
    return { from: game.answers[2 * index], to: game.answers[2 * index + 1],
      placing: index + 1 <= LastPlacingMove };
  }

  // A byte as the records name it: a point's name, or "#" and the byte off the board.
  function pointText(byte) {
    return byte >= 1 && byte <= PointNames.length ? PointNames[byte - 1] : "#" + byte;
  }

  function moveText(answer) {
    return answer.placing ? pointText(answer.from) : pointText(answer.from) + "-" +
      pointText(answer.to);
  }

  // The side that won, told by how the game ended and who moved last (a team against itself
  // wins on both sides).
  function winningSide(game) {
    const lastMover = moveCount(game) % 2 === 1 ? 1 : 2;
    switch (game.end) {
      case "mill":
        return lastMover;
      case "foul":
        return 3 - lastMover;
      case "forfeit":
        // The side asked for the move after the last answer gave none.
        return lastMover;
      default:
        return 0;
    }
  }

  function resultText(game) {
    return ["\u00bd-\u00bd", "1-0", "0-1"][winningSide(game)];
  }

  function isLong(game) {
    return moveCount(game) >= (kept.longGame || Infinity);
  }

  function endText(game) {
    switch (game.end) {
      case "foul":
        return "foul: " + game.foul;
      case "limit":
        return "move limit";
      case "forfeit":
        return "forfeit: " + game.failure;
      default:
        return game.end;
    }
  }

  // The sentence that says how a game ended.
  function outcomeText(game) {
    const side = winningSide(game);
    const sideTeam = (s) => teamName(s === 1 ? game.first : game.second);
    switch (game.end) {
      case "mill":
        return sideTeam(side) + " wins with a mill";
      case "foul":
        return sideTeam(side) + " wins: " + sideTeam(3 - side) + " fouled (" + game.foul + ")";
      case "limit":
        return "Drawn at the move limit";
      case "forfeit":
        return sideTeam(side) + " wins: " + sideTeam(3 - side) + " gave no answer (" +
          game.failure + ")";
      default:
        return game.stalled ? "Stopped: " + teamName(game.stalled) + " did not answer move " +
          (moveCount(game) + 1) : "Stopped from outside";
    }
  }

  // The board after each number of answers. A foul's answer is not carried out.
  function positionsOf(game) {
    const count = moveCount(game);
    const board = new Array(PointNames.length + 1).fill(0);
    const positions = [board.slice()];
    for (let index = 0; index < count; ++index) {
      const answer = answerOf(game, index);
      const fouled = game.end === "foul" && index === count - 1;
      if (!fouled) {
        const side = index % 2 === 0 ? 1 : 2;
        if (!answer.placing) {
          board[answer.from] = 0;
        }
        board[answer.placing ? answer.from : answer.to] = side;
      }
      positions.push(board.slice());
    }
    return positions;
  }

  function pairingKey(game) {
    return Math.min(game.first, game.second) + "-" + Math.max(game.first, game.second);
  }

  const EndFilters = [
    { value: "", label: "every end", test: () => true },
    { value: "mill", label: "mill", test: (game) => game.end === "mill" },
    { value: "foul", label: "foul", test: (game) => game.end === "foul" },
    { value: "limit", label: "move limit", test: (game) => game.end === "limit" },
    { value: "stopped", label: "stopped", test: (game) => game.end === "stopped" },
    { value: "long", label: "long games", test: isLong },
  ];

  const viewer = { list: [], current: -1, step: 0, positions: [] };

  function fillFilters() {
    const pairingFilter = document.getElementById("pairing-filter");
    pairingFilter.replaceChildren(element("option", { value: "" }, "every pairing"));
    const rank = (team) => {
      const at = teamOrder.indexOf(team);
      return at < 0 ? teamOrder.length + team : at;
    };
    const pairs = new Map();
    for (const game of games) {
      const key = pairingKey(game);
      if (!pairs.has(key)) {
        const teams = [game.first, game.second].sort((a, b) => rank(a) - rank(b));
        pairs.set(key, teams);
      }
    }
    const ordered = Array.from(pairs.entries()).sort((a, b) =>
      rank(a[1][0]) - rank(b[1][0]) || rank(a[1][1]) - rank(b[1][1]));
    for (const [key, teams] of ordered) {
      pairingFilter.appendChild(element("option", { value: key },
        teamName(teams[0]) + " \u2013 " + teamName(teams[1])));
    }
    const endFilter = document.getElementById("end-filter");
    endFilter.replaceChildren(...EndFilters.map((filter) =>
      element("option", { value: filter.value }, filter.label)));
    pairingFilter.addEventListener("change", applyFilters);
    endFilter.addEventListener("change", applyFilters);
  }

  function applyFilters() {
    const pairing = document.getElementById("pairing-filter").value;
    const endValue = document.getElementById("end-filter").value;
    const endTest = EndFilters.find((filter) => filter.value === endValue).test;
    viewer.list = games.filter((game) =>
      (pairing === "" || pairingKey(game) === pairing) && endTest(game));
    showList();
    selectGame(viewer.list.length > 0 ? 0 : -1);
  }

  function showList() {
    const headers = ["game", "side 1", "side 2", "result", "end", "moves"].map((text, index) =>
      ({ text, className: index === 1 || index === 2 ? "name" : index === 4 ? "text" : "" }));
    const rows = viewer.list.map((game) => [
      { text: game.match + "." + game.game }, nameCell(game.first), nameCell(game.second),
      { text: resultText(game) }, { text: endText(game), className: "text" },
      { text: String(moveCount(game)) }]);
    const table = document.getElementById("game-list");
    fillTable(table, headers, rows);
    Array.from(table.tBodies[0].rows).forEach((row, index) => {
      row.dataset.index = index;
      row.addEventListener("click", () => selectGame(index));
    });
    document.getElementById("list-count").textContent = viewer.list.length === games.length
      ? grouped(games.length) + " games" : grouped(viewer.list.length) + " of the " +
      grouped(games.length) + " games kept here";
  }

  function selectGame(index) {
    viewer.current = index;
    const rows = document.getElementById("game-list").tBodies[0].rows;
    for (const row of rows) {
      row.classList.toggle("current", Number(row.dataset.index) === index);
    }
    const title = document.getElementById("game-title");
    const moveList = document.getElementById("move-list");
    moveList.replaceChildren();
    if (index < 0) {
      title.textContent = games.length === 0 ? "No games are kept in this page."
        : "No game of the list matches.";
      viewer.positions = [new Array(PointNames.length + 1).fill(0)];
      viewer.step = 0;
      drawBoard();
      return;
    }
    const game = viewer.list[index];
    if (rows[index]) {
      rows[index].scrollIntoView({ block: "nearest" });
    }
    title.replaceChildren(
      document.createTextNode(`Match ${game.match}, game ${game.game}: `),
      swatch(1), document.createTextNode(teamName(game.first) + " \u2013 "),
      swatch(2), document.createTextNode(teamName(game.second)));
    viewer.positions = positionsOf(game);
    for (let move = 0; move < moveCount(game); ++move) {
      const item = element("li");
      const span = element("span", {}, moveText(answerOf(game, move)));
      if (game.end === "foul" && move === moveCount(game) - 1) {
        span.classList.add("foul");
        span.title = "foul: " + game.foul;
      }
      span.addEventListener("click", () => showStep(move + 1));
      item.appendChild(span);
      moveList.appendChild(item);
    }
    showStep(0);
  }

  function swatch(side) {
    const mark = element("span", { class: "swatch", title: "side " + side });
    mark.style.background = Palette[side];
    return mark;
  }

  function showStep(step) {
    const last = viewer.positions.length - 1;
    viewer.step = Math.max(0, Math.min(step, last));
    const items = document.getElementById("move-list").children;
    for (let move = 0; move < items.length; ++move) {
      items[move].firstChild.classList.toggle("current", move + 1 === viewer.step);
    }
    drawBoard();
  }

  function stepBy(delta) {
    showStep(viewer.step + delta);
  }

  function gameBy(delta) {
    const next = viewer.current + delta;
    if (next >= 0 && next < viewer.list.length) {
      selectGame(next);
    }
  }

  // ---- the board -----------------------------------------------------------------------

  function pointAt(point) {
    const place = points[point - 1];
    return { x: place[0], y: place[1] };
  }

  function onBoard(byte) {
    return byte >= 1 && byte <= points.length;
  }

  function ellipseAt(point, scale, attributes) {
    const centre = pointAt(point);
    return svg("ellipse", Object.assign({ cx: centre.x, cy: centre.y, rx: PointRadius * scale,
      ry: PointRadius * PixelAspect * scale }, attributes));
  }

  // A segment between two points that stops short of both by the points' reach.
  function joinLine(a, b, attributes) {
    const from = pointAt(a);
    const to = pointAt(b);
    const dx = Math.sign(to.x - from.x) * PointRadius;
    const dy = Math.sign(to.y - from.y) * PointRows;
    return svg("line", Object.assign({ x1: from.x + dx, y1: from.y + dy, x2: to.x - dx,
      y2: to.y - dy }, attributes));
  }

  function arrow(a, b, colour) {
    const group = svg("g", { class: "slide" });
    const from = pointAt(a);
    const to = pointAt(b);
    const length = Math.hypot(to.x - from.x, to.y - from.y) || 1;
    const ux = (to.x - from.x) / length;
    const uy = (to.y - from.y) / length;
    const tipX = to.x - ux * (PointRadius + 2);
    const tipY = to.y - uy * (PointRadius + 2);
    group.appendChild(svg("line", { x1: from.x + ux * (PointRadius + 2),
      y1: from.y + uy * (PointRadius + 2), x2: tipX, y2: tipY, stroke: colour,
      "stroke-width": 1.5 }));
    const head = 4;
    group.appendChild(svg("polygon", { fill: colour, points: [
      [tipX, tipY],
      [tipX - ux * head - uy * head * 0.6, tipY - uy * head + ux * head * 0.6],
      [tipX - ux * head + uy * head * 0.6, tipY - uy * head - ux * head * 0.6],
    ].map((corner) => corner.join(",")).join(" ") }));
    return group;
  }

  function statusText(game) {
    if (!game) {
      return "";
    }
    const count = moveCount(game);
    if (viewer.step === 0) {
      return `${teamName(game.first)} - ${teamName(game.second)}: ${count} moves`;
    }
    const answer = answerOf(game, viewer.step - 1);
    let text = `${viewer.step}. ${moveText(answer)}`;
    if (viewer.step === count) {
      text += "  " + resultText(game) + " " + endText(game);
    }
    return text;
  }

  function drawBoard() {
    const board = document.getElementById("board");
    board.replaceChildren();
    board.appendChild(svg("rect", { x: 0, y: 0, width: 320, height: 200, fill: Palette[0] }));
    const game = viewer.current >= 0 ? viewer.list[viewer.current] : null;
    const position = viewer.positions[viewer.step];
    const answer = game && viewer.step > 0 ? answerOf(game, viewer.step - 1) : null;
    const finished = game && viewer.step === moveCount(game);

    const lines = svg("g", { stroke: Palette[3], "stroke-width": 1, fill: "none" });
    for (const [a, b] of Joins) {
      lines.appendChild(joinLine(a, b));
    }
    board.appendChild(lines);

    if (finished && game.end === "mill") {
      const side = winningSide(game);
      const made = MillLines.find((line) => line.every((point) => position[point] === side) &&
        line.includes(answer.placing ? answer.from : answer.to));
      if (made) {
        board.appendChild(svg("polyline", { class: "mill", fill: "none", stroke: MarkColour,
          "stroke-width": 3, "stroke-opacity": 0.55, "stroke-linecap": "round",
          points: made.map((point) => pointAt(point).x + "," + pointAt(point).y).join(" ") }));
      }
    }

    for (let point = 1; point <= points.length; ++point) {
      const stone = position[point];
      const circle = ellipseAt(point, 1, { fill: Palette[stone], stroke: Palette[3],
        "stroke-width": 1, "data-point": point, "data-stone": stone });
      circle.appendChild(svg("title", {}, PointNames[point - 1]));
      board.appendChild(circle);
    }

    if (answer) {
      const fouled = finished && game.end === "foul";
      const colour = fouled ? FoulColour : MarkColour;
      const marks = svg("g", { class: fouled ? "foul-mark" : "last-move", fill: "none",
        stroke: colour, "stroke-width": 1 });
      if (answer.placing || !onBoard(answer.to)) {
        if (onBoard(answer.from)) {
          marks.appendChild(ellipseAt(answer.from, 1.7, {}));
        }
      } else if (onBoard(answer.from)) {
        marks.appendChild(ellipseAt(answer.from, 1.7, { "stroke-dasharray": "2 2" }));
        marks.appendChild(ellipseAt(answer.to, 1.7, {}));
        marks.appendChild(arrow(answer.from, answer.to, colour));
      }
      board.appendChild(marks);
    }

    // Files and ranks beside the board, dim, so that the point names can be read off.
    const labels = svg("g", { fill: "#808080", "font-size": 7, "font-family": "monospace",
      "text-anchor": "middle" });
    const seen = new Set();
    for (let point = 1; point <= Math.min(points.length, PointNames.length); ++point) {
      const name = PointNames[point - 1];
      const place = pointAt(point);
      if (!seen.has(name[0])) {
        seen.add(name[0]);
        labels.appendChild(svg("text", { x: place.x, y: 188 }, name[0]));
      }
      if (!seen.has(name[1])) {
        seen.add(name[1]);
        labels.appendChild(svg("text", { x: 56, y: place.y + 2.5 }, name[1]));
      }
    }
    board.appendChild(labels);

    board.appendChild(svg("rect", { x: 0, y: StatusTop, width: 320, height: 200 - StatusTop,
      fill: Palette[3] }));
    board.appendChild(svg("text", { id: "status-text", x: StatusTextX, y: 198.5,
      "font-family": "monospace", "font-size": 8, fill: Palette[0] }, statusText(game)));

    const caption = document.getElementById("move-caption");
    if (!game) {
      caption.textContent = "";
    } else if (viewer.step === 0) {
      caption.textContent = `Start \u00b7 ${moveCount(game)} moves`;
    } else {
      const side = viewer.step % 2 === 1 ? 1 : 2;
      caption.textContent = `Move ${viewer.step} of ${moveCount(game)} \u00b7 ` +
        `${teamName(side === 1 ? game.first : game.second)}: ${moveText(answer)}` +
        (finished ? ` \u00b7 ${outcomeText(game)}` : "");
    }
  }

  // ---- keys and buttons ----------------------------------------------------------------

  function onKey(event) {
    const target = event.target;
    if (event.altKey || event.ctrlKey || event.metaKey ||
        (target && ["SELECT", "INPUT", "TEXTAREA"].includes(target.tagName))) {
      return;
    }
    const actions = {
      ArrowRight: () => stepBy(1),
      " ": () => stepBy(1),
      ArrowLeft: () => stepBy(-1),
      Home: () => showStep(0),
      End: () => showStep(Infinity),
      PageUp: () => gameBy(-1),
      PageDown: () => gameBy(1),
    };
    const action = actions[event.key];
    if (action) {
      event.preventDefault();
      action();
    }
  }

  function wireControls() {
    const buttons = {
      "previous-game": () => gameBy(-1),
      "first-move": () => showStep(0),
      "previous-move": () => stepBy(-1),
      "next-move": () => stepBy(1),
      "last-move": () => showStep(Infinity),
      "next-game": () => gameBy(1),
    };
    for (const [id, action] of Object.entries(buttons)) {
      const button = document.getElementById(id);
      button.addEventListener("click", () => {
        action();
        // Keys go to the viewer again, not to the button (Space would press it too).
        button.blur();
      });
    }
    document.addEventListener("keydown", onKey);
  }

  function showKeptNote() {
    const note = document.getElementById("kept-note");
    if (kept.seen <= kept.first) {
      note.textContent = `Every game of the run is here (${grouped(kept.seen)}).`;
      return;
    }
    note.textContent = `This page keeps ${grouped(games.length)} of the run's ` +
      `${grouped(kept.seen)} games: the first ${grouped(kept.first)}, and after them up to ` +
      `${grouped(kept.perKind)} games with a foul, ${grouped(kept.perKind)} stopped games and ` +
      `${grouped(kept.perKind)} long games (${kept.longGame} moves or more) in each pairing. ` +
      "The run's records file holds every game.";
  }

  showFacts();
  showCrosstable();
  showRatings();
  showTeams();
  showPairings();
  showPairs();
  showSequentialTest();
  showKeptNote();
  fillFilters();
  wireControls();
  applyFilters();
})();
