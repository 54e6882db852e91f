// The live page: what the run's server sends (server-sent events) drawn into the report as
// it comes. Each newer summary redraws the tables and charts, the latest finished games
// join the viewer, and the progress and the boards being played follow the run. A page
// written to a file (--html) has none of it.

// The viewer keeps at most this many of the latest games.
const LiveRecentGames = 200;

const live = { final: false, history: [], boards: new Map() };

function setLiveStatus(text, gone) {
  const status = document.getElementById("live-status");
  status.textContent = text;
  status.classList.toggle("gone", Boolean(gone));
}

// Every part of the page that the summary fills.
function showSummary() {
  showFacts();
  showCrosstable();
  showRatings();
  showTeams();
  showPairings();
  showPairs();
  showSequentialTest();
  showOpenings();
}

function showProgress(progress) {
  const parts = [`${grouped(progress.done)} of ` + (progress.expected < progress.total
    ? `about ${grouped(progress.expected)} games (at most ${grouped(progress.total)})`
    : `${grouped(progress.total)} games`)];
  parts.push(`${grouped(Math.round(progress.rate))} games/s`);
  if (progress.rate > 0) {
    parts.push(clockText(progress.left) + " left");
  }
  if (progress.note) {
    parts.push(progress.note);
  }
  document.getElementById("live-progress").textContent = parts.join(" \u00b7 ");
  if (progress.playedBy) {
    // Played on other machines: no board of theirs reaches this page.
    const boards = document.getElementById("live-boards");
    boards.hidden = true;
    boards.previousElementSibling.textContent = `The games are played by ${progress.playedBy};` +
      " the latest finished games are in the viewer below.";
  }
  const share = progress.expected > 0 ? Math.min(1, progress.done / progress.expected) : 0;
  document.getElementById("live-progress-bar").style.width = (100 * share).toFixed(1) + "%";
}

function clockText(seconds) {
  const whole = Math.round(Math.max(0, seconds));
  const two = (number) => String(number).padStart(2, "0");
  return `${Math.floor(whole / 3600)}:${two(Math.floor(whole / 60) % 60)}:${two(whole % 60)}`;
}

// ---- the test's ratio over the matches --------------------------------------------------

const HistoryWidth = 900;
const HistoryHeight = 240;
const HistoryPad = { left: 48, right: 150, top: 12, bottom: 28 };
const HistoryColours = ["#1f5fa8", "#c0562a", "#2e7d32", "#7b3fa0", "#8a6d00", "#00838f"];

function drawHistory() {
  const test = summary.sprt;
  document.getElementById("llr-history-part").hidden = !test;
  const holder = document.getElementById("llr-history");
  holder.replaceChildren();
  if (!test) {
    return;
  }
  const lines = live.history;
  const all = lines.flatMap((line) => line.points);
  const most = Math.max(1, ...all.map((point) => point[0]));
  const low = Math.min(test.lower, ...all.map((point) => point[1]));
  const high = Math.max(test.upper, ...all.map((point) => point[1]));
  const chart = chartSvg(HistoryWidth, HistoryHeight,
    "log-likelihood ratio of each test over its matches");
  const x = (matches) => HistoryPad.left +
    (HistoryWidth - HistoryPad.left - HistoryPad.right) * matches / most;
  const y = (llr) => HistoryPad.top +
    (HistoryHeight - HistoryPad.top - HistoryPad.bottom) * (high - llr) / (high - low || 1);
  const level = (value, className, label) => {
    chart.appendChild(svg("line", { x1: x(0), x2: x(most), y1: y(value), y2: y(value),
      class: className }));
    chart.appendChild(svg("text", { x: x(most) + 6, y: y(value) + 4 }, label));
  };
  level(0, "axis", "0");
  level(test.lower, "bound", "H0 " + signed(test.lower, 3));
  level(test.upper, "bound", "H1 " + signed(test.upper, 3));
  chart.appendChild(svg("text", { x: x(0), y: HistoryHeight - 8, class: "tick" }, "0"));
  chart.appendChild(svg("text", { x: x(most), y: HistoryHeight - 8, class: "tick",
    "text-anchor": "end" }, grouped(most) + " matches"));
  const legend = element("p", { class: "legend history-legend" });
  lines.forEach((line, index) => {
    const colour = HistoryColours[index % HistoryColours.length];
    const path = svg("polyline", { class: "history", stroke: colour,
      "data-first": line.first, "data-second": line.second,
      points: line.points.map((point) => x(point[0]) + "," + y(point[1])).join(" ") });
    path.appendChild(svg("title", {}, pairingLabel(line.first, line.second)));
    chart.appendChild(path);
    const mark = element("span", { class: "swatch" });
    mark.style.background = colour;
    legend.append(mark, document.createTextNode(pairingLabel(line.first, line.second) + " "));
  });
  holder.append(chart, legend);
}

// ---- the boards being played ------------------------------------------------------------

function drawLiveBoard(board, game) {
  board.replaceChildren();
  board.appendChild(svg("rect", { x: 0, y: 0, width: 320, height: 200, fill: Palette[0] }));
  const joins = svg("g", { stroke: Palette[3], "stroke-width": 1, fill: "none" });
  for (const [a, b] of Joins) {
    joins.appendChild(joinLine(a, b));
  }
  board.appendChild(joins);
  const positions = positionsOf(game);
  const position = positions[positions.length - 1];
  for (let point = 1; point <= points.length; ++point) {
    board.appendChild(ellipseAt(point, 1, { fill: Palette[position[point]], stroke: Palette[3],
      "stroke-width": 1, "data-point": point, "data-stone": position[point] }));
  }
  const count = moveCount(game);
  if (count > 0) {
    const answer = answerOf(game, count - 1);
    const target = answer.placing ? answer.from : answer.to;
    if (onBoard(target)) {
      board.appendChild(ellipseAt(target, 1.7, { fill: "none", stroke: MarkColour,
        "stroke-width": 1, class: "last-move" }));
    }
  }
}

function showBoards(changed) {
  const holder = document.getElementById("live-boards");
  for (const game of changed) {
    let entry = live.boards.get(game.slot);
    if (!entry) {
      const box = element("div", { class: "live-board", "data-slot": game.slot });
      const board = svg("svg", { viewBox: "0 0 320 200", preserveAspectRatio: "none",
        role: "img", "aria-label": "board of worker " + (game.slot + 1) });
      const caption = element("p");
      box.append(board, caption);
      entry = { box, board, caption };
      live.boards.set(game.slot, entry);
      const after = Array.from(live.boards.keys()).filter((slot) => slot > game.slot)
        .sort((a, b) => a - b)[0];
      holder.insertBefore(box, after === undefined ? null : live.boards.get(after).box);
    }
    drawLiveBoard(entry.board, game);
    entry.box.dataset.match = game.match;
    entry.box.dataset.game = game.game;
    entry.box.dataset.moves = moveCount(game);
    const count = moveCount(game);
    const teams = `Match ${game.match}.${game.game}: ${teamName(game.first)} \u2013 ` +
      teamName(game.second);
    const state = game.over ? `over after ${count} moves` : count === 0 ? "starting"
      : `move ${count}: ${moveText(answerOf(game, count - 1))}`;
    entry.caption.replaceChildren(document.createTextNode(teams), element("br"),
      document.createTextNode(state));
    entry.caption.title = teams + " \u00b7 " + state;
  }
}

// ---- the stream -------------------------------------------------------------------------

// Games by "match.game", so that a game the page already has (in its first data, or sent
// again after the stream was lost) is not listed twice.
const liveGameKeys = new Set(games.map((game) => game.match + "." + game.game));

function addGames(fresh) {
  for (const game of fresh) {
    const key = game.match + "." + game.game;
    if (!liveGameKeys.has(key)) {
      liveGameKeys.add(key);
      games.push(game);
    }
  }
  if (games.length > LiveRecentGames) {
    for (const game of games.splice(0, games.length - LiveRecentGames)) {
      liveGameKeys.delete(game.match + "." + game.game);
    }
  }
  refreshList();
}

function startLive() {
  document.getElementById("live-section").hidden = false;
  setLiveStatus("Connecting to the run\u2026");
  const source = new EventSource("events");
  source.addEventListener("open", () => {
    setLiveStatus(live.final ? "The run is over: this is its final summary."
      : "Live: the page follows the run as it plays.");
  });
  source.addEventListener("error", () => {
    if (live.final) {
      source.close();
      return;
    }
    setLiveStatus("The run's server cannot be reached (the run may have ended): the page " +
      "shows what it last had, and tries again.", true);
  });
  source.addEventListener("summary", (event) => {
    const message = JSON.parse(event.data);
    useSummary(message.summary);
    live.history = message.history || [];
    if (message.openings) {
      data.openings = message.openings;
    }
    showSummary();
    drawHistory();
    if (message.final) {
      live.final = true;
      setLiveStatus("The run is over: this is its final summary, as its other outputs have it.");
    }
  });
  source.addEventListener("progress", (event) => showProgress(JSON.parse(event.data)));
  source.addEventListener("games", (event) => addGames(JSON.parse(event.data)));
  source.addEventListener("boards", (event) => showBoards(JSON.parse(event.data)));
  source.addEventListener("end", () => source.close());
}
