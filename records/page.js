// The page of a Lumaset run (lumaset-sim --html): the stage's map, a time ruler with the lanes
// under it, and the timeline lines of whatever is chosen, drawn from the run's data in the
// element #lumaset-data. It needs nothing beside this file: no network, no other file.
//
// What the page promises to programs that drive it (the browser tests among them):
//
// window.lumasetPage exists once the page is ready, with
//   endMs        the virtual time the run reached, in ms
//   seek(ms)     moves everything to that virtual time at once (clamped to 0..endMs); the page
//                shows the world as it stood after the last frame or scenario event at or
//                before ms, as --state shows it at the end of a run cut there
//   nowMs()      the virtual time shown
//   timeSpan()   the part of the run the ruler and the lanes show, [from, to] in ms
//   showTimeSpan(from, to)  shows that part (at least 200 ms of it, within the run)
//
// Every entity is one element with
//   data-entity   its handle as the trace names it: "actor 3", "car 1", or "player"
//   data-run      the run it belongs to, from 1: a fresh start ends every entity of the run
//                 before and the handles dealt after it are new entities
//   data-name     its stage name at that time ("group 1 ped 1", "car 1", "the dummy",
//                 "the player"); before it has one, the first it gets; "" for one that no
//                 stage slot ever held
//   data-x, data-y, data-z  its world position, written as --state writes numbers ("2.47",
//                 "10.0"); while it is not in the world, where it last stood (or first stands)
//   data-present  "yes" while it is in the world, else "no"
// Markers are elements with data-marker ("marker 1") and data-present, and no data-entity.
// Marks that would cover one another are drawn apart around the spot they share, each with a
// line to it; every one can be clicked, and reached with the tab key.
//
// Every lane is an element with data-lane and data-now, what it shows at that time:
//   keys     the scenario's keys held, by their names as --keys and the scenario write them,
//            joined by "+" in the order they went down ("LSHIFT+Q"); "none"
//   chords   the keys of the last chord the stage said it acted on (its lines: a main-loop
//            chord, a chord-section row, PRIOR, NEXT or BACK in a menu, SPACE skipping the
//            tutorial), in the order the line names them, for 1000 ms after it acted (a chord
//            held on acts again every pass); "none"
//   menus    the stage's open menu and what it shows, as its lines say: "actor menu: model 3",
//            "actor menu: PLAYER3" for a named model, "car menu: model 131",
//            "player menu: PLAYER3", "time menu: hour 2"; "none" once it has chosen
//   texts    the texts on screen as --state's "shown" gives them, "STYLE: TEXT", the styles in
//            --state's order, joined by " | "; "none"
//   fades    "clear", "fading" (--state's "fading") or "black" (faded and not fading)
//   clock    "HH:MM", as --state's "clock"
//   weather  the weather's name as the stage's status text says it, in lower case ("sunny",
//            "cloudy", "extra sunny"), for --state's "weather" 0 to 5
//   takes    "none" until a take starts, then the step under way in the take's words ("chord
//            INSERT 1", "tap PRIOR 2 of 3"), and at its end "take done" or "take stopped: WHY"
//   runs     "run 1", and "run 2" and on from each fresh start
// A lane's items (elements with data-t, the time the item starts, and data-value) stand on the
// ruler's scale; where items would fall closer than a few pixels they are one item with
// data-count and data-until, which a click zooms into. A click on an item seeks to its time and marks the line
// that caused it in the element with id "lines" ("01:03.160  thread 2   SAYS chord INSERT T"), the
// lines of the folded timeline, each as the text timeline writes it.
//
// The page opens at the run's end, or at the time its address names ("page.html#t=01:20.000" or
// "page.html#t=80000"); the address follows the time shown, and a changed address seeks.
// The keys work wherever the focus is but in a text field; they are listed in the header.
"use strict";

(function () {
  const data = JSON.parse(document.getElementById("lumaset-data").textContent);
  const SVG = "http://www.w3.org/2000/svg";
  const layout = data.layout;
  const endMs = data.endMs;
  const speeds = [0.25, 0.5, 1, 2, 4, 8, 16, 60];
  const linesAround = 12;  // lines shown on each side of what was chosen
  const spreadPx = 15;     // marks nearer than this are drawn apart
  const narrowPx = 4;      // a lane item narrower than this joins its narrow neighbours
  const crowdedPx = 12;    // into one item at most about this wide
  const shortestSpanMs = 200;  // the most the time axis zooms in to
  const addressEveryMs = 250;  // the address follows the time at most this often
  const mostMatches = 200, mostSpanLines = 2000;

  // ---- small helpers ----------------------------------------------------------------------

  function element(tag, attributes, parent, namespace) {
    const made = namespace ? document.createElementNS(namespace, tag) : document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) made.setAttribute(name, value);
    if (parent) parent.appendChild(made);
    return made;
  }
  const svg = (tag, attributes, parent) => element(tag, attributes, parent, SVG);
  const clamp = (value, low, high) => Math.min(Math.max(value, low), high);

  function twoDigits(n) { return (n < 10 ? "0" : "") + n; }
  // "mm:ss.mmm", as the timeline writes times; minutes beyond 99 take more digits.
  function formatTime(ms) {
    const minutes = Math.floor(ms / 60000), seconds = Math.floor(ms / 1000) % 60, rest = Math.floor(ms % 1000);
    return twoDigits(minutes) + ":" + twoDigits(seconds) + "." + String(rest).padStart(3, "0");
  }
  // A time as the timeline writes it ("01:20.000", "1:20", "01:20.5") or in ms ("80000"); null
  // for anything else.
  function parseTime(text) {
    if (/^\d+(\.\d+)?$/.test(text)) return Number(text);
    const parts = /^(\d+):([0-5]\d)(?:\.(\d{1,3}))?$/.exec(text);
    if (!parts) return null;
    return Number(parts[1]) * 60000 + Number(parts[2]) * 1000 + Number((parts[3] || "0").padEnd(3, "0"));
  }

  // The last item of a list sorted by time whose time is at or before ms, or -1.
  function lastAtOrBefore(list, ms, timeOf) {
    let low = 0, high = list.length - 1, found = -1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (timeOf(list[middle]) <= ms) { found = middle; low = middle + 1; } else { high = middle - 1; }
    }
    return found;
  }
  const byFirst = (item) => item[0];
  const itself = (t) => t;

  // ---- the run's lines: the folded timeline's --------------------------------------------

  const lineTexts = data.lines.texts;
  const lineTimes = new Array(data.lines.steps.length);
  for (let i = 0, t = 0; i < lineTimes.length; ++i) { t += data.lines.steps[i]; lineTimes[i] = t; }
  const firstLineAtOrAfter = (ms) => lastAtOrBefore(lineTimes, ms - 1, itself) + 1;
  // A fold's note ("... the line above again 12 times") carries no time of its own.
  const isNote = (i) => lineTexts[i].startsWith(" ");
  function lineText(i) { return isNote(i) ? lineTexts[i] : formatTime(lineTimes[i]) + "  " + lineTexts[i]; }

  // ---- the page's parts -------------------------------------------------------------------

  const page = element("div", { id: "page" }, document.body);
  const header = element("header", {}, page);
  element("h1", {}, header).textContent = "Lumaset: " + data.title;
  element("p", { class: "help" }, header).textContent =
      "map: drag, arrows pan · wheel, + - zoom · 0 the scene, 9 all it used · time: space play · , . a frame · " +
      "n p next/previous event · [ ] zoom, < > pan (or wheel on the lanes) · Home End · shift-drag the ruler: a span · " +
      "/ search · tab: every mark and item";

  const mapBox = element("div", { id: "map-box" }, page);
  const map = svg("svg", { id: "map", tabindex: "0", "aria-label": "the stage seen from above, north up" }, mapBox);
  const spotLayer = svg("g", { class: "spots" }, map);
  const pathLayer = svg("g", { class: "paths" }, map);
  const spreadLayer = svg("g", { class: "spreads" }, map);
  const markLayer = svg("g", { class: "marks" }, map);
  const scaleBar = svg("g", { class: "scale" }, map);
  const scaleLine = svg("line", {}, scaleBar), scaleText = svg("text", {}, scaleBar);
  const notice = element("div", { id: "notice", role: "status" }, mapBox);

  // The legend: each mark's shape and colour, as the map draws it.
  const legend = element("div", { id: "legend", "aria-label": "legend" }, mapBox);
  for (const [shape, words] of [["player", "the player"], ["actor", "an actor"], ["car", "a car"], ["marker", "a marker"],
                                ["spot", "a door or the stage's spot"], ["path", "a path so far"], ["spread", "drawn apart from its spot"]]) {
    const row = element("div", { "data-legend": shape }, legend);
    const icon = svg("svg", { viewBox: "0 0 16 16" }, row);
    if (shape === "player") svg("polygon", { points: "8,1 15,14 1,14", fill: "#1f5fd1" }, icon);
    if (shape === "actor") svg("circle", { cx: "8", cy: "8", r: "6", fill: "#1e9e3a" }, icon);
    if (shape === "car") svg("rect", { x: "1", y: "3", width: "14", height: "10", fill: "#d62020" }, icon);
    if (shape === "marker") svg("polygon", { points: "8,15 2,1 14,1", fill: "#e040c0" }, icon);
    if (shape === "spot") svg("rect", { x: "2", y: "2", width: "12", height: "12", fill: "none", stroke: "#f08c00", "stroke-width": "2" }, icon);
    if (shape === "path") svg("line", { x1: "0", y1: "8", x2: "16", y2: "8", stroke: "#555", "stroke-width": "2", "stroke-dasharray": "4 3" }, icon);
    if (shape === "spread") svg("line", { x1: "0", y1: "14", x2: "16", y2: "2", stroke: "#555", "stroke-dasharray": "2 2" }, icon);
    element("span", {}, row).textContent = words;
  }

  const timeBox = element("div", { id: "time" }, page);
  const controls = element("div", { id: "controls" }, timeBox);
  const playButton = element("button", { id: "play", type: "button" }, controls);
  const speedSelect = element("select", { id: "speed", "aria-label": "speed" }, controls);
  for (const speed of speeds) {
    const option = element("option", { value: String(speed) }, speedSelect);
    option.textContent = speed + "×";
    if (speed === 1) option.selected = true;
  }
  const clockText = element("span", { id: "now" }, controls);
  const zoomOutButton = element("button", { type: "button", id: "time-out", title: "show more of the run ([)" }, controls);
  zoomOutButton.textContent = "−";
  const zoomInButton = element("button", { type: "button", id: "time-in", title: "show less of the run (])" }, controls);
  zoomInButton.textContent = "+";
  const wholeButton = element("button", { type: "button", id: "time-whole", title: "the whole run" }, controls);
  wholeButton.textContent = "whole run";
  const spanText = element("span", { id: "span-text" }, controls);

  const rulerRow = element("div", { class: "row" }, timeBox);
  element("span", { class: "lane-title" }, rulerRow).textContent = "time";
  const ruler = element("div", { id: "ruler", class: "track", tabindex: "0", role: "slider", "aria-label": "virtual time",
                                 "aria-valuemin": "0", "aria-valuemax": String(endMs) }, rulerRow);
  const ticks = element("div", {}, ruler);
  const rulerSpan = element("div", { class: "span", hidden: "" }, ruler);
  const handle = element("div", { class: "handle" }, ruler);
  const rulerNow = element("span", { class: "lane-now" }, rulerRow);

  const side = element("div", { id: "side" }, page);
  const entityPanel = element("section", { id: "entity-panel", "aria-live": "polite" }, side);
  const searchRow = element("div", { id: "search-row" }, side);
  const searchBox = element("input", { id: "search", type: "search", placeholder: "search the lines", "aria-label": "search the lines" }, searchRow);
  const matchCount = element("span", { id: "match-count" }, searchRow);
  const matchList = element("ul", { id: "matches" }, side);
  const linesBox = element("section", { id: "lines" }, side);
  element("p", {}, linesBox).textContent = "Click an entity or a lane's item to see its timeline lines.";

  // ---- entities ---------------------------------------------------------------------------

  const runsMany = data.entities.some((entity) => entity.run > 1);
  // As records/layout names them ("group 1 ped 1 (#5)", "car #3"); with fresh starts in the run,
  // with the run ("group 1 ped 1 (#5, run 2)", "car #3 (run 2)", "the player (run 2)").
  function labelOf(entity, name) {
    const run = runsMany ? "run " + entity.run : "";
    if (entity.kind === "player") return run ? name + " (" + run + ")" : name;
    if (name) return name + " (#" + entity.handle + (run ? ", " + run : "") + ")";
    return entity.kind + " #" + entity.handle + (run ? " (" + run + ")" : "");
  }

  function nameAt(entity, ms) {
    if (entity.names.length === 0) return "";
    const i = lastAtOrBefore(entity.names, ms, byFirst);
    return entity.names[Math.max(i, 0)][1];
  }

  function pointAt(track, ms) { return track[Math.max(lastAtOrBefore(track, ms, byFirst), 0)]; }

  // Enter or a click on a mark.
  function chooseWith(node, choose) {
    node.addEventListener("click", choose);
    node.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      choose();
    });
  }

  const entities = data.entities.map((entity) => {
    const node = svg("g", { class: "entity " + entity.kind, "data-entity": entity.id, "data-run": String(entity.run),
                            tabindex: "0", role: "button" }, markLayer);
    let mark;
    if (entity.kind === "car") mark = svg("rect", { class: "mark", width: "14", height: "10" }, node);
    else if (entity.kind === "player") mark = svg("polygon", { class: "mark" }, node);
    else mark = svg("circle", { class: "mark", r: "6" }, node);
    const title = svg("title", {}, node);
    const leader = svg("line", { class: "leader" }, node);
    const label = svg("text", { "font-size": String(layout.fontPx) }, node);
    const path = svg("polyline", { class: "path " + entity.kind }, pathLayer);
    const spread = svg("line", { class: "spread", visibility: "hidden" }, spreadLayer);
    const item = { entity, node, mark, title, leader, label, path, spread, tx: 0, ty: 0, px: 0, py: 0, present: false, at: "" };
    chooseWith(node, () => chooseEntity(item));
    return item;
  });
  const markers = data.markers.map((marker) => {
    const node = svg("g", { class: "marker", "data-marker": marker.id, tabindex: "0", role: "button", "aria-label": marker.id }, markLayer);
    const mark = svg("polygon", {}, node);
    const spread = svg("line", { class: "spread", visibility: "hidden" }, spreadLayer);
    const item = { marker, node, mark, spread, tx: 0, ty: 0, px: 0, py: 0, present: false, at: "" };
    chooseWith(node, () => showLinesNaming(marker.id, naming(marker.id)));
    return item;
  });
  const spots = data.spots.map((spot) => {
    const node = svg("g", { class: "spot" + (spot.door ? " door" : ""), "data-door": String(spot.door) }, spotLayer);
    const box = svg("rect", {}, node);
    const label = svg("text", { "font-size": String(layout.fontPx) }, node);
    label.textContent = spot.label;
    node.addEventListener("click", () => showLinesNaming(spot.label || "the stage marker's spot", (text) => text.includes(spot.words)));
    return { spot, node, box, label };
  });

  // ---- the map's view ---------------------------------------------------------------------

  const view = { cx: 0, cy: 0, scale: 1 };  // the world point in the middle, pixels per unit
  function size() { return { width: map.clientWidth || 800, height: map.clientHeight || 520 }; }
  // The opening frame: where the scene's entities spend their time; or all the scene used.
  function frameScene(frame) {
    const [minX, minY, maxX, maxY] = frame || data.frame, { width, height } = size();
    view.cx = (minX + maxX) / 2;
    view.cy = (minY + maxY) / 2;
    view.scale = Math.min(width / (maxX - minX), height / (maxY - minY));
    ++viewVersion;
  }
  // The map's size as the last draw read it: reading it afresh after each write would make the
  // browser lay the page out again for every entity drawn.
  let drawnSize = { width: 800, height: 520 };
  let viewVersion = 0;  // counts the changes of the view and of the map's size
  function toPx(x, y) {
    const { width, height } = drawnSize;
    return [width / 2 + (x - view.cx) * view.scale, height / 2 - (y - view.cy) * view.scale];
  }
  function zoom(factor, atX, atY) {
    const { width, height } = size();
    const x = atX === undefined ? width / 2 : atX, y = atY === undefined ? height / 2 : atY;
    const worldX = view.cx + (x - width / 2) / view.scale, worldY = view.cy - (y - height / 2) / view.scale;
    view.scale = clamp(view.scale * factor, 1e-4, 1e4);
    view.cx = worldX - (x - width / 2) / view.scale;
    view.cy = worldY + (y - height / 2) / view.scale;
    ++viewVersion;
    draw();
  }
  function pan(dx, dy) {
    view.cx -= dx / view.scale;
    view.cy += dy / view.scale;
    ++viewVersion;
    draw();
  }

  // ---- labels: the candidate table and loop of records/layout, measured here ----------------

  const textWidths = new Map();
  function widthOf(label) {
    const text = label.textContent;
    if (!textWidths.has(text)) {
      const measured = label.getComputedTextLength ? label.getComputedTextLength() : 0;
      textWidths.set(text, measured > 0 ? measured : text.length * layout.charPx);
    }
    return textWidths.get(text);
  }

  function labelPlacer(width, height) {
    const taken = [], line = layout.linePx;
    const free = (box) => box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height &&
        !taken.some((o) => box.left < o.right && o.left < box.right && box.top < o.bottom && o.top < box.bottom);
    return {
      keepClear(x, y) {
        const h = layout.markHalfPx;
        taken.push({ left: x - h, top: y - h, right: x + h, bottom: y + h });
      },
      place(x, y, labelWidth) {
        for (let ring = 0; ring < layout.rings; ++ring) {
          for (const [dx, dy, atEnd] of layout.candidates) {
            const step = dy < 0 ? -line : line;
            let left = atEnd ? x + dx - labelWidth : x + dx;
            let baseline = y + dy + ring * step;
            left = Math.min(Math.max(left, 0), Math.max(0, width - labelWidth));
            baseline = Math.min(Math.max(baseline, line - 2), height - 2);
            const box = { left, top: baseline - line + 2, right: left + labelWidth, bottom: baseline + 2 };
            if (!free(box)) continue;
            taken.push(box);
            return { x: atEnd ? left + labelWidth : left, baseline, atEnd, displaced: ring > 0 };
          }
        }
        return null;
      },
    };
  }

  function showLabel(label, leader, placed, markX, markY) {
    if (!placed) {
      label.setAttribute("visibility", "hidden");
      leader.setAttribute("visibility", "hidden");
      return;
    }
    label.setAttribute("visibility", "visible");
    label.setAttribute("x", placed.x.toFixed(1));
    label.setAttribute("y", placed.baseline.toFixed(1));
    label.setAttribute("text-anchor", placed.atEnd ? "end" : "start");
    leader.setAttribute("visibility", placed.displaced ? "visible" : "hidden");
    leader.setAttribute("x1", markX.toFixed(1));
    leader.setAttribute("y1", markY.toFixed(1));
    leader.setAttribute("x2", placed.x.toFixed(1));
    leader.setAttribute("y2", (placed.baseline - 4).toFixed(1));
  }

  // ---- drawing the map at the time shown ---------------------------------------------------

  let now = 0;

  function inView(x, y, width, height) { return x >= 0 && y >= 0 && x <= width && y <= height; }

  // An entity's state is written again only when what it shows has changed: where it stands on
  // its track, its name or the view. Most of a long run's entities are not yet made or long gone
  // at any one time, and stay as they were drawn.
  function drawEntity(item, ms) {
    const { entity, node } = item;
    const index = lastAtOrBefore(entity.track, ms, byFirst), name = nameAt(entity, ms);
    const drawn = index + "|" + name + "|" + viewVersion;
    if (item.drawn === drawn) return;
    item.drawn = drawn;
    const point = entity.track[Math.max(index, 0)];
    const present = point[0] <= ms && point[4] === 1;
    node.setAttribute("data-x", point[1]);
    node.setAttribute("data-y", point[2]);
    node.setAttribute("data-z", point[3]);
    node.setAttribute("data-present", present ? "yes" : "no");
    node.setAttribute("data-name", name);
    node.classList.toggle("absent", !present);
    [item.tx, item.ty] = toPx(parseFloat(point[1]), parseFloat(point[2]));
    item.present = present;
    const text = labelOf(entity, name);
    if (item.label.textContent !== text) item.label.textContent = text;
    node.setAttribute("aria-label", text);
    item.title.textContent = text + " at " + point[1] + ", " + point[2] + ", " + point[3];
    drawPath(item, ms);
  }

  // The path so far: every place the entity stood while in the world, up to the time shown.
  function drawPath(item, ms) {
    const track = item.entity.track, last = lastAtOrBefore(track, ms, byFirst), points = [];
    for (let i = 0; i <= last; ++i) {
      if (track[i][4] !== 1) continue;
      const [x, y] = toPx(parseFloat(track[i][1]), parseFloat(track[i][2]));
      points.push(x.toFixed(1) + "," + y.toFixed(1));
    }
    item.path.setAttribute("points", points.length > 1 ? points.join(" ") : "");
  }

  function drawMarker(item, ms) {
    const point = pointAt(item.marker.track, ms), present = point[0] <= ms && point[4] === 1;
    item.node.setAttribute("data-present", present ? "yes" : "no");
    item.node.classList.toggle("absent", !present);
    [item.tx, item.ty] = toPx(parseFloat(point[1]), parseFloat(point[2]));
    item.present = present;
  }

  // Marks that would cover one another stand apart on a small ring around the spot they share,
  // in a fixed order (the player, then by kind and handle), each with a line to that spot.
  function spreadMarks(shown) {
    const groups = [];
    for (const item of shown) {
      const near = groups.filter((group) => group.some((o) => Math.hypot(o.tx - item.tx, o.ty - item.ty) < spreadPx));
      const merged = [item].concat(...near);
      for (const group of near) groups.splice(groups.indexOf(group), 1);
      groups.push(merged);
    }
    for (const group of groups) {
      if (group.length === 1) continue;
      const cx = group.reduce((sum, o) => sum + o.tx, 0) / group.length, cy = group.reduce((sum, o) => sum + o.ty, 0) / group.length;
      const radius = Math.max(spreadPx, (spreadPx + 3) * group.length / (2 * Math.PI));
      group.sort((a, b) => orderOf(a) < orderOf(b) ? -1 : 1);
      group.forEach((o, i) => {
        const angle = -Math.PI / 2 + 2 * Math.PI * i / group.length;
        o.px = cx + radius * Math.cos(angle);
        o.py = cy + radius * Math.sin(angle);
        o.spreadFrom = [o.tx, o.ty];
      });
    }
  }
  const kindOrder = { player: 0, actor: 1, car: 2 };
  function orderOf(item) {
    if (!item.entity) return "3 " + item.marker.id;
    return kindOrder[item.entity.kind] + " " + String(item.entity.handle).padStart(6, "0") + " " + item.entity.run;
  }

  function placeMark(item) {
    const x = item.px, y = item.py, at = x.toFixed(1) + "," + y.toFixed(1) + (item.spreadFrom ? "s" : "");
    if (item.at === at) return;
    item.at = at;
    if (!item.entity) item.mark.setAttribute("points", [x, y, x - 6, y - 14, x + 6, y - 14].map((v) => v.toFixed(1)).join(" "));
    else if (item.entity.kind === "car") { item.mark.setAttribute("x", (x - 7).toFixed(1)); item.mark.setAttribute("y", (y - 5).toFixed(1)); }
    else if (item.entity.kind === "player") item.mark.setAttribute("points", [x, y - 9, x + 8, y + 6, x - 8, y + 6].map((v) => v.toFixed(1)).join(" "));
    else { item.mark.setAttribute("cx", x.toFixed(1)); item.mark.setAttribute("cy", y.toFixed(1)); }
    item.spread.setAttribute("visibility", item.spreadFrom ? "visible" : "hidden");
    if (!item.spreadFrom) return;
    item.spread.setAttribute("x1", item.spreadFrom[0].toFixed(1));
    item.spread.setAttribute("y1", item.spreadFrom[1].toFixed(1));
    item.spread.setAttribute("x2", x.toFixed(1));
    item.spread.setAttribute("y2", y.toFixed(1));
  }

  function drawSpot(item) {
    const { spot, box } = item;
    const [x, y] = toPx(spot.x, spot.y);
    const w = Math.max(2 * spot.hw * view.scale, 4), h = Math.max(2 * spot.hh * view.scale, 4);
    box.setAttribute("x", (x - w / 2).toFixed(1));
    box.setAttribute("y", (y - h / 2).toFixed(1));
    box.setAttribute("width", w.toFixed(1));
    box.setAttribute("height", h.toFixed(1));
    item.px = x;
    item.py = y;
  }

  // A round length (1, 2 or 5 times a power of ten) near a fifth of the map's width.
  function drawScale(width, height) {
    const wanted = width / 5 / view.scale, power = Math.pow(10, Math.floor(Math.log10(wanted)));
    const length = [5, 2, 1].map((s) => s * power).find((l) => l <= wanted) || power;
    const x = 10, y = height - 12;
    scaleLine.setAttribute("x1", String(x));
    scaleLine.setAttribute("y1", String(y));
    scaleLine.setAttribute("x2", (x + length * view.scale).toFixed(1));
    scaleLine.setAttribute("y2", String(y));
    scaleText.setAttribute("x", String(x));
    scaleText.setAttribute("y", String(y - 6));
    scaleText.textContent = length + " units";
  }

  // Marks first, so that no label covers one; then the labels: the player, the stage's slots,
  // the rest, the door spots.
  function drawLabels(width, height, shown) {
    const placer = labelPlacer(width, height);
    for (const item of shown) placer.keepClear(item.px, item.entity ? item.py : item.py - 7);
    const shownEntities = shown.filter((item) => item.entity);
    const rank = (item) => (item.entity.kind === "player" ? 0 : item.node.getAttribute("data-name") ? 1 : 2);
    for (const item of entities) if (!shownEntities.includes(item)) showLabel(item.label, item.leader, null, 0, 0);
    for (const r of [0, 1, 2])
      for (const item of shownEntities)
        if (rank(item) === r) showLabel(item.label, item.leader, placer.place(item.px, item.py, widthOf(item.label)), item.px, item.py);
    for (const item of spots) {
      const visible = item.spot.label && inView(item.px, item.py, width, height);
      item.node.setAttribute("visibility", inView(item.px, item.py, width, height) ? "visible" : "hidden");
      const placed = visible ? placer.place(item.px, item.py, widthOf(item.label)) : null;
      item.label.setAttribute("visibility", placed ? "visible" : "hidden");
      if (placed) {
        item.label.setAttribute("x", placed.x.toFixed(1));
        item.label.setAttribute("y", placed.baseline.toFixed(1));
        item.label.setAttribute("text-anchor", placed.atEnd ? "end" : "start");
      }
    }
  }

  function draw() {
    const { width, height } = size();
    if (width !== drawnSize.width || height !== drawnSize.height) {
      drawnSize = { width, height };
      ++viewVersion;
    }
    for (const item of entities) drawEntity(item, now);
    for (const item of markers) drawMarker(item, now);
    const present = entities.concat(markers).filter((item) => item.present);
    const shown = present.filter((item) => inView(item.tx, item.ty, width, height));
    for (const item of present) [item.px, item.py, item.spreadFrom] = [item.tx, item.ty, null];
    spreadMarks(shown);
    for (const item of present) placeMark(item);
    for (const item of spots) drawSpot(item);
    drawScale(width, height);
    drawLabels(width, height, shown);
  }

  // ---- the time axis: the ruler and the lanes on one scale ---------------------------------

  const timeView = { from: 0, to: Math.max(endMs, 1) };
  let trackWidth = 1;
  const pxOf = (t) => (t - timeView.from) / (timeView.to - timeView.from) * trackWidth;
  const timeAtPx = (x) => clamp(timeView.from + x / trackWidth * (timeView.to - timeView.from), 0, endMs);

  function setTimeView(from, to) {
    const span = clamp(to - from, Math.min(shortestSpanMs, endMs || 1), Math.max(endMs, 1));
    const start = clamp(from, 0, Math.max(endMs - span, 0));
    if (start === timeView.from && start + span === timeView.to) return;
    timeView.from = start;
    timeView.to = start + span;
    drawTimeAxis();
  }
  function zoomTime(factor, atMs) {
    const at = atMs === undefined ? now : atMs;
    const span = (timeView.to - timeView.from) / factor;
    const share = (at - timeView.from) / (timeView.to - timeView.from);
    setTimeView(at - share * span, at - share * span + span);
  }
  function panTime(share) {
    const span = timeView.to - timeView.from;
    setTimeView(timeView.from + share * span, timeView.to + share * span);
  }
  // The time shown stays in sight: a seek out of the lanes' part of the run moves it.
  function followNow() {
    if (now >= timeView.from && now <= timeView.to) return;
    const span = timeView.to - timeView.from;
    setTimeView(now - span * 0.1, now + span * 0.9);
  }

  // Ticks at a round step a label apart, with lesser ticks between.
  const tickSteps = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000, 1800000, 3600000];
  function drawRuler() {
    const perMs = trackWidth / (timeView.to - timeView.from);
    const step = tickSteps.find((s) => s * perMs >= 80) || tickSteps[tickSteps.length - 1];
    const minor = tickSteps.slice().reverse().find((s) => s < step && step % s === 0 && s * perMs >= 10);
    const parts = document.createDocumentFragment();
    const label = (t) => (step < 1000 ? formatTime(t) : formatTime(t).slice(0, -4));
    for (const [every, major] of [[minor, false], [step, true]]) {
      if (!every) continue;
      for (let t = Math.ceil(timeView.from / every) * every; t <= timeView.to; t += every) {
        if (!major && t % step === 0) continue;
        const x = pxOf(t);
        const tick = element("div", { class: major ? "tick" : "tick minor", style: "left:" + x.toFixed(1) + "px" }, parts);
        if (major) tick.setAttribute("data-tick", String(t));
        // A label at the very start would lose its left half.
        const edge = x < 24 ? ";transform:none" : x > trackWidth - 24 ? ";transform:translateX(-100%)" : "";
        if (major) element("span", { class: "tick-label", style: "left:" + x.toFixed(1) + "px" + edge }, parts).textContent = label(t);
      }
    }
    ticks.textContent = "";
    ticks.appendChild(parts);
  }

  // ---- lanes ------------------------------------------------------------------------------

  const quiet = new Set(["none", "clear"]);  // values a lane draws no item for
  const lanes = data.lanes.map((lane) => {
    const row = element("div", { class: "row lane", "data-lane": lane.lane }, timeBox);
    element("span", { class: "lane-title" }, row).textContent = lane.title;
    const track = element("div", { class: "track" }, row);
    const items = element("div", {}, track);
    const span = element("div", { class: "span", hidden: "" }, track);
    const cursor = element("div", { class: "cursor" }, track);
    const value = element("span", { class: "lane-now" }, row);
    const shown = [];  // [from, until, value, cause]
    lane.changes.forEach(([t, what, cause], i) => {
      const until = i + 1 < lane.changes.length ? lane.changes[i + 1][0] : endMs;
      if (!quiet.has(what)) shown.push([t, Math.max(until, t), what, cause]);
    });
    return { lane, row, track, items, span, cursor, value, shown };
  });

  function laneItem(lane, [t, until, what, cause], x0, x1, parent) {
    const item = element("span", { class: x1 - x0 < narrowPx ? "item narrow" : "item", tabindex: "0", role: "button", "data-t": String(t), "data-value": what,
                                   title: formatTime(t) + "  " + what,
                                   style: "left:" + x0.toFixed(1) + "px;width:" + Math.max(x1 - x0, 3).toFixed(1) + "px;background-color:" + lane.lane.colour },
                         parent);
    item.setAttribute("aria-label", lane.lane.title + " at " + formatTime(t) + ": " + what);
    chooseWith(item, () => {
      seek(t);
      followNow();
      showCause(lane.lane.title + ": " + what, t, cause);
      markChosen(item);
    });
  }

  function manyItem(lane, group, x0, x1, parent) {
    const from = group[0][0], until = group[group.length - 1][1];
    const item = element("span", { class: "item many", tabindex: "0", role: "button", "data-count": String(group.length),
                                   "data-t": String(from), "data-until": String(until), title: group.length + " changes from " + formatTime(from) + " to " + formatTime(until) + ": click to zoom in",
                                   style: "left:" + x0.toFixed(1) + "px;width:" + Math.max(x1 - x0, 3).toFixed(1) + "px;background-color:" + lane.lane.colour },
                         parent);
    item.setAttribute("aria-label", lane.lane.title + ": " + group.length + " changes from " + formatTime(from) + ", zoom in");
    chooseWith(item, () => {
      const margin = Math.max((until - from) * 0.1, shortestSpanMs / 2);
      setTimeView(from - margin, until + margin);
    });
  }

  // The items in the lanes' part of the run; those that would cover one another, or narrow ones
  // within a few pixels of one another, are one item, which opens up as the axis zooms in.
  function drawLaneItems(lane) {
    const parts = document.createDocumentFragment();
    const first = Math.max(lastAtOrBefore(lane.shown, timeView.from, byFirst), 0);
    let group = [], groupEnd = -Infinity, groupStart = 0;
    const flush = () => {
      if (group.length === 1) laneItem(lane, group[0], groupStart, groupEnd, parts);
      else if (group.length > 1) manyItem(lane, group, groupStart, groupEnd, parts);
      group = [];
    };
    for (let i = first; i < lane.shown.length && lane.shown[i][0] <= timeView.to; ++i) {
      const change = lane.shown[i];
      if (change[1] < timeView.from || (change[1] === change[0] && change[0] < timeView.from)) continue;
      const x0 = Math.max(pxOf(change[0]), 0), x1 = Math.min(pxOf(change[1]), trackWidth);
      const narrow = pxOf(change[1]) - pxOf(change[0]) < narrowPx;
      // A wide item that the narrow ones before it cover a little stays apart, under them; one
      // they would cover to its middle joins them.
      const covered = group.length > 0 && x0 < groupEnd - 0.01 && x1 - x0 < 2 * (groupEnd - x0) + narrowPx;
      // A crowded item stays a few pixels wide, so that its click zooms well in.
      const joins = group.length > 0 && groupEnd - groupStart < crowdedPx &&
                    (covered || (narrow && group.narrow && x0 < groupEnd + narrowPx));
      if (!joins) {
        flush();
        group.narrow = narrow;
        groupStart = x0;
        groupEnd = -Infinity;
      }
      group.push(change);
      groupEnd = Math.max(groupEnd, x1, x0 + 3);
    }
    flush();
    lane.items.textContent = "";
    lane.items.appendChild(parts);
  }

  function drawSpans() {
    for (const target of [rulerSpan].concat(lanes.map((lane) => lane.span))) {
      target.hidden = !span;
      if (!span) continue;
      const x0 = clamp(pxOf(span[0]), 0, trackWidth), x1 = clamp(pxOf(span[1]), 0, trackWidth);
      target.style.left = x0.toFixed(1) + "px";
      target.style.width = Math.max(x1 - x0, 1).toFixed(1) + "px";
    }
  }

  function drawTimeAxis() {
    trackWidth = ruler.clientWidth || 1;
    drawRuler();
    for (const lane of lanes) drawLaneItems(lane);
    drawSpans();
    drawCursors();
  }

  function drawCursors() {
    const x = clamp(pxOf(now), -10, trackWidth + 10).toFixed(1) + "px";
    handle.style.left = x;
    for (const lane of lanes) lane.cursor.style.left = x;
  }

  function drawLanes() {
    for (const { lane, row, value } of lanes) {
      const i = lastAtOrBefore(lane.changes, now, byFirst);
      const shown = i < 0 ? "none" : lane.changes[i][1];
      if (row.getAttribute("data-now") === shown) continue;
      row.setAttribute("data-now", shown);
      value.textContent = shown;
    }
    drawCursors();
  }

  let chosen = null;
  function markChosen(node) {
    if (chosen) chosen.classList.remove("chosen");
    chosen = node;
    if (chosen) chosen.classList.add("chosen");
  }

  // The moments anything changed, for the next and previous event keys.
  const eventTimes = [...new Set([].concat(...data.lanes.map((lane) => lane.changes.map(byFirst).filter((t) => t > 0))))].sort((a, b) => a - b);
  function stepEvent(forward) {
    const i = lastAtOrBefore(eventTimes, forward ? now : now - 1, itself);
    const t = forward ? eventTimes[i + 1] : eventTimes[i];
    if (t === undefined) return;
    seek(t);
    followNow();
    for (const lane of data.lanes) {
      const change = lane.changes.find((c) => c[0] === t);
      if (change) return showCause(lane.title + ": " + change[1], t, change[2]);
    }
  }

  // ---- the lines panel ----------------------------------------------------------------------

  function shellWord(text) { return /^[\w.\/:=@%+-]+$/.test(text) ? text : "'" + text.replace(/'/g, "'\\''") + "'"; }
  // Every line of a span, as the text timeline gives it without folding.
  function fullLinesCommand(from, to) {
    const scene = data.title === "built-in demo" ? "" : " " + (data.title === "standard input" ? "-" : shellWord(data.title));
    return "every line: lumaset-sim" + scene + " --all --from " + formatTime(from) + " --to " + formatTime(to);
  }

  function showLines(caption, indices, marked) {
    linesBox.textContent = "";
    element("h2", {}, linesBox).textContent = caption;
    const list = element("pre", {}, linesBox);
    if (indices.length === 0) list.textContent = "(no line)";
    let markedLine = null;
    for (const i of indices) {
      const line = element("span", { class: i === marked ? "line marked" : "line", "data-line": String(i) }, list);
      line.textContent = lineText(i) + "\n";
      if (i === marked) markedLine = line;
    }
    if (indices.length > 0) {
      const from = lineTimes[indices[0]], to = lineTimes[indices[indices.length - 1]];
      element("p", { id: "full-lines" }, linesBox).textContent = fullLinesCommand(from, to);
    }
    if (markedLine) list.scrollTop = Math.max(0, markedLine.offsetTop - list.offsetTop - list.clientHeight / 3);
  }

  function around(at) {
    const indices = [];
    for (let i = Math.max(0, at - linesAround); i < Math.min(lineTimes.length, at + linesAround + 1); ++i) indices.push(i);
    return indices;
  }

  function showLinesAround(ms, caption, marked) {
    const at = marked === undefined || marked < 0 ? firstLineAtOrAfter(ms) : marked;
    showLines(caption + " at " + formatTime(ms), around(at), at);
  }

  // The line that caused a lane's change, marked among its neighbours; a change nothing said
  // (a text that ran out, a fade that ended) marks the first line at its time.
  function showCause(caption, ms, cause) { showLinesAround(ms, caption, cause); }

  function showSpan(from, to) {
    const first = firstLineAtOrAfter(from), last = lastAtOrBefore(lineTimes, to, itself), indices = [];
    for (let i = first; i <= last && indices.length < mostSpanLines; ++i) indices.push(i);
    const count = Math.max(last - first + 1, 0);
    showLines("lines from " + formatTime(from) + " to " + formatTime(to) + (count > indices.length ? " (the first " + indices.length + " of " + count + ")" : ""),
              indices, -1);
    spanText.textContent = "span " + formatTime(from) + " to " + formatTime(to) + " (" + ((to - from) / 1000).toFixed(3) + " s)";
  }

  // A test of a line's text: it names the handle ("actor 3", not "actor 30").
  function naming(words) {
    const pattern = new RegExp("\\b" + words + "(?![0-9])");
    return (text) => pattern.test(text);
  }
  // The doors' spot tests name the player at every pass: they are no news of the player.
  const spotTest = /^\S+(?: \d+)?\s+(?:pass \d+: )?(?:isNearPoint00F5|isInArea02B3)\(/;

  // The lines that pass the test nearest the time shown, before and after it.
  function showLinesNaming(caption, names) {
    const at = firstLineAtOrAfter(now), before = [], after = [];
    for (let i = at - 1; i >= 0 && before.length < linesAround; --i) if (names(lineTexts[i])) before.unshift(i);
    for (let i = at; i < lineTimes.length && after.length < linesAround; ++i) if (names(lineTexts[i])) after.push(i);
    showLines(caption + " around " + formatTime(now), before.concat(after), after.length ? after[0] : -1);
  }

  // An entity's panel: what it is, when it was in the world, the names it had, how far it went,
  // and its lines around the time shown.
  function chooseEntity(item) {
    const { entity } = item;
    markChosen(item.node);
    const track = entity.track, stays = [];
    let distance = 0;
    for (let i = 0; i < track.length; ++i) {
      if (track[i][4] === 1 && (i === 0 || track[i - 1][4] !== 1)) stays.push([track[i][0], endMs]);
      if (track[i][4] !== 1 && stays.length && stays[stays.length - 1][1] === endMs && i > 0 && track[i - 1][4] === 1) stays[stays.length - 1][1] = track[i][0];
      if (i > 0 && track[i][4] === 1 && track[i - 1][4] === 1)
        distance += Math.hypot(track[i][1] - track[i - 1][1], track[i][2] - track[i - 1][2]);
    }
    entityPanel.textContent = "";
    element("h2", {}, entityPanel).textContent = labelOf(entity, nameAt(entity, now));
    const table = element("table", {}, entityPanel);
    const row = (what, value) => {
      const tr = element("tr", {}, table);
      element("td", {}, tr).textContent = what;
      element("td", {}, tr).textContent = value;
    };
    row("what", entity.kind === "player" ? "the player" : entity.kind + ", handle " + entity.handle + (runsMany ? ", run " + entity.run : ""));
    row("in the world", stays.slice(0, 4).map(([a, b]) => formatTime(a) + " to " + formatTime(b)).join(", ") + (stays.length > 4 ? ", ..." : "") || "never");
    const names = [...new Set(entity.names.map((n) => n[1]))];
    if (names.length) row("stage names", names.join(", "));
    row("moved", distance.toFixed(1) + " units in all");
    const point = pointAt(track, now);
    row("at " + formatTime(now), point[1] + ", " + point[2] + ", " + point[3] + (item.present ? "" : " (not in the world)"));
    const words = entity.kind === "player" ? "player \\d+" : entity.kind + " " + entity.handle;
    const names_ = naming(words);
    showLinesNaming(labelOf(entity, nameAt(entity, now)),
                    entity.kind === "player" ? (text) => names_(text) && !spotTest.test(text) : names_);
  }

  // ---- search -----------------------------------------------------------------------------

  let searchTimer = 0;
  function search() {
    const wanted = searchBox.value.trim().toLowerCase();
    matchList.textContent = "";
    matchCount.textContent = "";
    if (!wanted) return;
    let count = 0;
    const parts = document.createDocumentFragment();
    for (let i = 0; i < lineTexts.length; ++i) {
      if (!lineTexts[i].toLowerCase().includes(wanted)) continue;
      if (++count > mostMatches) continue;
      const button = element("button", { type: "button", "data-line": String(i), "data-t": String(lineTimes[i]) }, element("li", {}, parts));
      button.textContent = lineText(i).slice(0, 140);
      button.addEventListener("click", () => {
        seek(lineTimes[i]);
        followNow();
        showLinesAround(lineTimes[i], "found \"" + searchBox.value.trim() + "\"", i);
      });
    }
    matchList.appendChild(parts);
    matchCount.textContent = count === 0 ? "no line" : count > mostMatches ? "first " + mostMatches + " of " + count : count + (count === 1 ? " line" : " lines");
  }
  searchBox.addEventListener("input", () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(search, 120);
  });
  searchBox.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      clearTimeout(searchTimer);
      search();
      const first = matchList.querySelector("button");
      if (first) first.click();
    } else if (event.key === "Escape") {
      searchBox.blur();
    }
  });

  // ---- time -------------------------------------------------------------------------------

  let playing = false, lastFrame = 0;

  function seek(ms) {
    const wanted = Number(ms);
    now = clamp(Number.isFinite(wanted) ? wanted : 0, 0, endMs);
    const said = formatTime(now);
    clockText.textContent = said + " of " + formatTime(endMs);
    rulerNow.textContent = said;
    ruler.setAttribute("aria-valuenow", String(Math.round(now)));
    ruler.setAttribute("aria-valuetext", said);
    draw();
    drawLanes();
    followAddress();
  }

  // Play from the end starts again from the beginning.
  function setPlaying(on) {
    if (on && now >= endMs) seek(0);
    playing = on && now < endMs;
    playButton.textContent = playing ? "pause" : "play";
    if (playing) {
      lastFrame = performance.now();
      requestAnimationFrame(tick);
    }
  }

  function tick(frameTime) {
    if (!playing) return;
    const speed = Number(speedSelect.value);
    seek(now + Math.max(0, frameTime - lastFrame) * speed);
    followNow();
    lastFrame = frameTime;
    if (now >= endMs) return setPlaying(false);
    requestAnimationFrame(tick);
  }

  playButton.addEventListener("click", () => setPlaying(!playing));
  zoomInButton.addEventListener("click", () => zoomTime(2));
  zoomOutButton.addEventListener("click", () => zoomTime(0.5));
  wholeButton.addEventListener("click", () => setTimeView(0, endMs));

  // ---- the address: "#t=mm:ss.mmm" --------------------------------------------------------

  let addressTimer = 0, addressWritten = "";
  function followAddress() {
    if (addressTimer) return;
    addressTimer = setTimeout(() => {
      addressTimer = 0;
      addressWritten = "#t=" + formatTime(now);
      if (window.location.hash !== addressWritten) history.replaceState(null, "", addressWritten);
    }, addressEveryMs);
  }
  // The time the address names; undefined when it names none, null when it is no time.
  function addressTime() {
    const asked = /^#t=(.*)$/.exec(window.location.hash);
    if (!asked) return undefined;
    let text = asked[1];
    try { text = decodeURIComponent(text); } catch (error) { return null; }
    return parseTime(text);
  }
  function seekToAddress(atStart) {
    const asked = addressTime();
    notice.textContent = "";
    if (asked === null) {
      notice.textContent = "The address's time is not one (it takes mm:ss.mmm or ms, such as #t=01:20.000): showing " +
                           (atStart ? "the end." : "the time as it was.");
      if (atStart) seek(endMs);
      return;
    }
    seek(asked === undefined ? endMs : asked);
    followNow();
  }
  window.addEventListener("hashchange", () => { if (window.location.hash !== addressWritten) seekToAddress(false); });

  // ---- the mouse ---------------------------------------------------------------------------

  let drag = null;
  map.addEventListener("pointerdown", (event) => {
    drag = { x: event.clientX, y: event.clientY, moved: false };
    map.focus({ preventScroll: true });
  });
  map.addEventListener("pointermove", (event) => {
    if (!drag || drag.ended || event.buttons === 0) return;
    const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
    if (!drag.moved && Math.abs(dx) + Math.abs(dy) < 3) return;
    drag.moved = true;
    drag.x = event.clientX;
    drag.y = event.clientY;
    pan(dx, dy);
  });
  // A drag that moved the map is no click on what lies under it.
  map.addEventListener("click", (event) => { if (drag && drag.moved) event.stopPropagation(); drag = null; }, true);
  window.addEventListener("pointerup", () => {
    if (!drag) return;
    if (drag.moved) drag.ended = true;
    else drag = null;
  });
  map.addEventListener("wheel", (event) => {
    event.preventDefault();
    const box = map.getBoundingClientRect();
    zoom(event.deltaY < 0 ? 1.25 : 0.8, event.clientX - box.left, event.clientY - box.top);
  }, { passive: false });

  // The ruler and the lanes' tracks: a press seeks there and a drag goes on seeking; with SHIFT
  // held the drag selects a span, whose lines the panel shows.
  let span = null, timeDrag = null;
  const trackX = (event) => event.clientX - ruler.getBoundingClientRect().left;
  function onTrackDown(event) {
    if (event.button !== 0 || event.target.closest(".item")) return;
    event.preventDefault();
    const t = timeAtPx(trackX(event));
    timeDrag = { from: t, spanning: event.shiftKey, target: event.currentTarget };
    event.currentTarget.setPointerCapture(event.pointerId);
    if (timeDrag.spanning) {
      span = [t, t];
      drawSpans();
    } else {
      seek(t);
    }
  }
  function onTrackMove(event) {
    if (!timeDrag) return;
    const t = timeAtPx(trackX(event));
    if (timeDrag.spanning) {
      span = [Math.min(timeDrag.from, t), Math.max(timeDrag.from, t)];
      drawSpans();
    } else {
      seek(t);
    }
  }
  function onTrackUp() {
    if (!timeDrag) return;
    if (timeDrag.spanning && span) {
      if (span[1] > span[0]) showSpan(span[0], span[1]);
      else { span = null; drawSpans(); spanText.textContent = ""; }
    }
    timeDrag = null;
  }
  for (const track of [ruler].concat(lanes.map((lane) => lane.track))) {
    track.addEventListener("pointerdown", onTrackDown);
    track.addEventListener("pointermove", onTrackMove);
    track.addEventListener("pointerup", onTrackUp);
    track.addEventListener("pointercancel", onTrackUp);
  }
  // The wheel over the time box zooms the time axis about the time under the pointer; SHIFT,
  // or a sideways wheel, pans it.
  timeBox.addEventListener("wheel", (event) => {
    if (!event.target.closest(".track")) return;
    event.preventDefault();
    if (event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) {
      const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
      panTime(delta > 0 ? 0.1 : -0.1);
    } else {
      zoomTime(event.deltaY < 0 ? 1.5 : 1 / 1.5, timeAtPx(trackX(event)));
    }
  }, { passive: false });

  // ---- the keys, wherever the focus is but in a text field ---------------------------------

  const keys = {
    ArrowLeft: () => pan(60, 0), ArrowRight: () => pan(-60, 0), ArrowUp: () => pan(0, 60), ArrowDown: () => pan(0, -60),
    "+": () => zoom(1.25), "=": () => zoom(1.25), "-": () => zoom(0.8),
    "0": () => { frameScene(data.frame); draw(); },
    "9": () => { frameScene(data.frameAll); draw(); },
    " ": () => setPlaying(!playing),
    ",": () => seek(now - data.frameMs), ".": () => seek(now + data.frameMs),
    "]": () => zoomTime(2), "[": () => zoomTime(0.5),
    ">": () => panTime(0.25), "<": () => panTime(-0.25),
    n: () => stepEvent(true), p: () => stepEvent(false),
    Home: () => { seek(0); followNow(); }, End: () => { seek(endMs); followNow(); },
    "/": () => searchBox.focus(),
  };
  const textTypes = new Set(["text", "search", "email", "number", "password", "tel", "url"]);
  function typingIn(target) {
    if (!(target instanceof Element)) return false;
    if (target instanceof HTMLTextAreaElement || target.isContentEditable) return true;
    return target instanceof HTMLInputElement && textTypes.has(target.type);
  }
  document.addEventListener("keydown", (event) => {
    if (typingIn(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  });
  // SPACE plays and pauses, never presses the button or the item that has the focus: a button
  // reads it on its way up.
  document.addEventListener("keyup", (event) => {
    if (event.key === " " && !typingIn(event.target)) event.preventDefault();
  });
  window.addEventListener("resize", () => { draw(); drawTimeAxis(); });

  // ---- ready ------------------------------------------------------------------------------

  // The page opens at the run's end, where --state sees it, or at the time its address asks for.
  frameScene(data.frame);
  setPlaying(false);
  drawTimeAxis();
  seekToAddress(true);
  showLinesAround(now, "the lines");
  window.lumasetPage = Object.freeze({ endMs, seek, nowMs: () => now, timeSpan: () => [timeView.from, timeView.to],
                                       showTimeSpan: setTimeView });
})();
