// The viewer's board: where its points lie, the lines that join them and make mills, and
// the picture of a position with the last move marked.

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
// Where each point lies in the picture.
const points = (data.board && data.board.points) || [];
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

// ---- the board ------------------------------------------------------------------------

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
  // What the position is worth with perfect play, where the records say.
  const worth = game && viewer.values && !finished
    ? ` \u00b7 ${valueText(game, viewer.values, viewer.step)}` : "";
  if (!game) {
    caption.textContent = "";
  } else if (viewer.step === 0) {
    caption.textContent = `Start \u00b7 ${moveCount(game)} moves` + worth;
  } else {
    const side = viewer.step % 2 === 1 ? 1 : 2;
    const blunder = viewer.values && viewer.values.blunders[viewer.step - 1] ? "?" : "";
    caption.textContent = `Move ${viewer.step} of ${moveCount(game)} \u00b7 ` +
      `${teamName(side === 1 ? game.first : game.second)}: ${moveText(answer)}${blunder}` +
      (finished ? ` \u00b7 ${outcomeText(game)}` : worth);
  }
}
