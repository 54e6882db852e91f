// The page's tables, from the run's facts to the sequential test. A section with a chart
// draws it (charts.js) once its table is filled.

// ---- run facts ------------------------------------------------------------------------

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

// ---- crosstable -----------------------------------------------------------------------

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

// ---- ratings --------------------------------------------------------------------------

function showRatings() {
  const ratings = (summary.ratings && summary.ratings.teams) || [];
  // Where some team fouled, each team's share of games lost by its own fouls stands beside
  // its rating, as in the text summary.
  const fouls = ratings.some((rating) => rating.foulRate > 0);
  const headers = [{ text: "rank" }, { text: "team", className: "name" }, { text: "elo" },
    { text: "95% interval" }, { text: "games" }, { text: "score" }].concat(
    fouls ? [{ text: "fouls" }] : []);
  const rows = ratings.map((rating, index) => [
    { text: String(index + 1) }, nameCell(rating.team), { text: signed(rating.elo) },
    { text: signed(rating.low) + " .. " + signed(rating.high) }, { text: String(rating.games) },
    { text: percent(rating.score) }].concat(fouls ? [{ text: percent(rating.foulRate) }] : []));
  fillTable(document.getElementById("ratings"), headers, rows);
  const notes = [];
  if (fouls) {
    notes.push("Fouls: the share of its games a team lost by its own fouls.");
  }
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

// ---- teams ----------------------------------------------------------------------------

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

// ---- pairings -------------------------------------------------------------------------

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

// ---- pairs ----------------------------------------------------------------------------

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

// ---- the sequential test --------------------------------------------------------------

// How the first team compares, by at least `elo` (H1) or by at most (H0), in the test's
// units, in the text summary's words.
function comparedBy(elo, atLeast) {
  if (elo === 0) {
    return atLeast ? "not weaker" : "not stronger";
  }
  const units = summary.sprt.model === "logistic" ? " Elo" : " normalised Elo";
  const stronger = elo > 0;
  return (stronger ? "stronger by " : "weaker by ") +
    (atLeast === stronger ? "at least " : "at most ") + String(Math.abs(elo)) + units;
}

const Verdicts = {
  H1: { className: "h1", text: (name) => "H1 accepted: " + name + " is " +
    comparedBy(summary.sprt.elo1, true) },
  H0: { className: "h0", text: (name) => "H0 accepted: " + name + " is " +
    comparedBy(summary.sprt.elo0, false) },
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

// ---- openings -------------------------------------------------------------------------

// The results of each opening line the run's games started from (a report written at the
// end of a run with openings).
function showOpenings() {
  const openings = data.openings || [];
  document.getElementById("openings-section").hidden = openings.length === 0;
  if (openings.length === 0) {
    return;
  }
  const headers = [{ text: "line", className: "text" }, { text: "games" },
    { text: "side 1 wins" }, { text: "draws" }, { text: "side 2 wins" },
    { text: "side 1 score" }];
  const rows = openings.map((opening) => {
    const line = [];
    for (let move = 0; move < opening.answers.length / 2; ++move) {
      line.push(moveText(answerOf(opening, move)));
    }
    const score = opening.games > 0 ? (opening.firstWins + opening.draws / 2) / opening.games
      : 0.5;
    return [{ text: line.join(" "), className: "text" }, { text: grouped(opening.games) },
      { text: grouped(opening.firstWins) }, { text: grouped(opening.draws) },
      { text: grouped(opening.secondWins) },
      { text: percent(score), background: scoreTint(score) }];
  });
  fillTable(document.getElementById("openings"), headers, rows);
}
