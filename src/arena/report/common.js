// The report page's script is kept in parts, which the build puts one after another into
// the page's one function: this part first and main.js last, the order the arena's
// CMakeLists.txt lists them in. What one part declares the others see.
//
// This part: the data the program put in the page, and the helpers every other part uses.

const data = JSON.parse(document.getElementById("report-data").textContent);
// The run's summary; a live page takes each newer one its server sends (live.js).
let summary = data.summary;
const SvgNamespace = "http://www.w3.org/2000/svg";

// ---- small helpers --------------------------------------------------------------------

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

// ---- teams ----------------------------------------------------------------------------

let teamEntries = new Map();
let teamOrder = [];

function useSummary(next) {
  summary = next;
  teamEntries = new Map((summary.teams || []).map((entry) => [entry.team, entry]));
  teamOrder = (summary.teams || []).map((entry) => entry.team);
}
useSummary(summary);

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

// The sum of an object's counts.
function total(object) {
  return Object.values(object || {}).reduce((sum, count) => sum + count, 0);
}

function pairingLabel(first, second) {
  return teamName(first) + " \u2013 " + teamName(second);
}

function pairingCell(first, second) {
  const label = pairingLabel(first, second);
  return { text: label, className: "name", attributes: { title: label } };
}
