// The game viewer: the kept games read as moves, positions and results, the list with its
// filters, the move list, and the keys and buttons that step through a game. board.js
// draws the board.

// The game: moves 1 to 18 place a stone, later moves slide one.
const LastPlacingMove = 18;

// ---- games ----------------------------------------------------------------------------

// The kept games; a live page adds the latest games to them as they finish.
const games = data.games || [];
const kept = data.kept || {};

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

// ---- values under perfect play ------------------------------------------------------

// Values as the records write them: +n a win for the side to move on the n-th move from
// now, -n a loss so, 0 a draw.
function outcomeOf(code) {
  return Math.sign(code);
}

// What a judged game is worth once each number of moves is on the board, for the side to
// move then, and whether each move threw away a win or a draw of the side that made it (the
// opening's moves are nobody's); null for a game not judged.
function valuesOf(game) {
  if (typeof game.startValue !== "number") {
    return null;
  }
  const changes = new Map((game.valueChanges || []).map((change) => [change[0], change]));
  const values = [game.startValue];
  const blunders = [];
  let value = game.startValue;
  for (let move = 1; move <= moveCount(game); ++move) {
    const change = changes.get(move);
    const mover = change ? change[2] : value;
    blunders.push(Boolean(change) && move > (game.opening || 0) &&
      outcomeOf(change[2]) < outcomeOf(change[1]));
    // The other side's view of the same position, one move nearer the end.
    value = mover > 0 ? -(mover - 1) : mover < 0 ? -mover - 1 : 0;
    values.push(value);
  }
  return { values, blunders };
}

// The value once `step` moves are on the board, in words: "team3 wins in 5", "draw".
function valueText(game, values, step) {
  const code = values.values[step];
  const toMove = step % 2 === 0 ? 1 : 2;
  const sideTeam = (side) => teamName(side === 1 ? game.first : game.second);
  if (code === 0) {
    return "draw";
  }
  return code > 0 ? `${sideTeam(toMove)} wins in ${code}` :
    `${sideTeam(3 - toMove)} wins in ${-code}`;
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

const viewer = { list: [], current: -1, step: 0, positions: [], values: null };

// The pairings of the games at hand; the one chosen stays chosen.
function fillFilters() {
  const pairingFilter = document.getElementById("pairing-filter");
  const chosen = pairingFilter.value;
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
  pairingFilter.value = pairs.has(chosen) ? chosen : "";
}

function wireFilters() {
  const endFilter = document.getElementById("end-filter");
  endFilter.replaceChildren(...EndFilters.map((filter) =>
    element("option", { value: filter.value }, filter.label)));
  document.getElementById("pairing-filter").addEventListener("change", applyFilters);
  endFilter.addEventListener("change", applyFilters);
}

function filteredGames() {
  const pairing = document.getElementById("pairing-filter").value;
  const endValue = document.getElementById("end-filter").value;
  const endTest = EndFilters.find((filter) => filter.value === endValue).test;
  return games.filter((game) =>
    (pairing === "" || pairingKey(game) === pairing) && endTest(game));
}

// The list again after games came in: the game on the board stays there, at its move.
function refreshList() {
  const shownGame = viewer.current >= 0 ? viewer.list[viewer.current] : null;
  fillFilters();
  viewer.list = filteredGames();
  showList();
  const index = shownGame ? viewer.list.indexOf(shownGame) : -1;
  if (index >= 0) {
    viewer.current = index;
    markCurrentRow();
  } else {
    selectGame(viewer.list.length > 0 ? 0 : -1);
  }
}

function applyFilters() {
  viewer.list = filteredGames();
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

// Marks the current game's row and scrolls the list, and only the list, to it: the page
// itself stays where the reader has it.
function markCurrentRow() {
  const rows = document.getElementById("game-list").tBodies[0].rows;
  for (const row of rows) {
    row.classList.toggle("current", Number(row.dataset.index) === viewer.current);
  }
  const row = rows[viewer.current];
  if (!row) {
    return;
  }
  const list = row.closest(".list");
  const rowBox = row.getBoundingClientRect();
  const listBox = list.getBoundingClientRect();
  // Below the list's heading row, which stays at its top.
  const head = list.querySelector("thead");
  const listTop = listBox.top + (head ? head.getBoundingClientRect().height : 0);
  if (rowBox.top < listTop) {
    list.scrollTop -= listTop - rowBox.top;
  } else if (rowBox.bottom > listBox.bottom) {
    list.scrollTop += rowBox.bottom - listBox.bottom;
  }
}

function selectGame(index) {
  viewer.current = index;
  markCurrentRow();
  const title = document.getElementById("game-title");
  const moveList = document.getElementById("move-list");
  moveList.replaceChildren();
  if (index < 0) {
    title.textContent = games.length === 0 ? "No games are kept in this page."
      : "No game of the list matches.";
    viewer.positions = [new Array(PointNames.length + 1).fill(0)];
    viewer.values = null;
    viewer.step = 0;
    drawBoard();
    return;
  }
  const game = viewer.list[index];
  title.replaceChildren(
    document.createTextNode(`Match ${game.match}, game ${game.game}: `),
    swatch(1), document.createTextNode(teamName(game.first) + " \u2013 "),
    swatch(2), document.createTextNode(teamName(game.second)));
  viewer.positions = positionsOf(game);
  viewer.values = valuesOf(game);
  for (let move = 0; move < moveCount(game); ++move) {
    const item = element("li");
    const span = element("span", {}, moveText(answerOf(game, move)));
    if (game.end === "foul" && move === moveCount(game) - 1) {
      span.classList.add("foul");
      span.title = "foul: " + game.foul;
    } else if (viewer.values && viewer.values.blunders[move]) {
      // Marked as the replay's panel marks it.
      span.textContent += "?";
      span.classList.add("blunder");
      span.title = "a blunder: it threw away a " +
        (outcomeOf(viewer.values.values[move]) > 0 ? "win" : "draw");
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

// ---- keys and buttons -----------------------------------------------------------------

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
  if (data.live) {
    note.textContent = `The latest games of the run, up to ${grouped(LiveRecentGames)}, come ` +
      "here as they finish; the run's records file holds every game.";
    return;
  }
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
