// The page of a Lumaset run (lumaset-sim --html): the stage's map, a time scrubber and the
// lanes, drawn from the run's data in the element #lumaset-data. It needs nothing beside this
// file: no network, no other file.
//
// What the page promises to programs that drive it (the browser tests among them):
//
// window.lumasetPage exists once the page is ready, with
//   endMs        the virtual time the run reached, in ms
//   seek(ms)     moves everything to that virtual time at once (clamped to 0..endMs); the page
//                shows the world as it stood after the last frame or scenario event at or
//                before ms, as --state shows it at the end of a run cut there
//   nowMs()      the virtual time shown
//
// Every entity is one element with
//   data-entity   its handle as the trace names it: "actor 3", "car 1", or "player"
//   data-name     its stage name at that time ("group 1 ped 1", "car 1", "the dummy",
//                 "the player"); before it has one, the first it gets; "" for one that no
//                 stage slot ever held
//   data-x, data-y, data-z  its world position, written as --state writes numbers ("2.47",
//                 "10.0"); while it is not in the world, where it last stood (or first stands)
//   data-present  "yes" while it is in the world, else "no"
// Markers are elements with data-marker ("marker 1") and data-present, and no data-entity.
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
// A click on an entity, a marker, a spot or a lane's item writes the timeline lines around it
// (for what stands on the map, the lines that name it nearest the time shown) into the element
// with id "lines", each as the text timeline writes it ("01:03.160  thread 2   createActor(...)").
//
// The page opens at the run's end, or at the time its address names ("page.html#t=80000").
// Keys: arrows pan, + and - zoom, 0 frames the scene again, space plays or pauses, "," and "."
// step a frame back or on; the mouse drags to pan and its wheel zooms.
"use strict";

(function () {
  const data = JSON.parse(document.getElementById("lumaset-data").textContent);
  const SVG = "http://www.w3.org/2000/svg";
  const layout = data.layout;
  const speeds = [0.25, 0.5, 1, 2, 4, 8, 16, 60];
  const linesAround = 12;  // lines shown on each side of what was clicked

  // ---- small helpers ----------------------------------------------------------------------

  function element(tag, attributes, parent, namespace) {
    const made = namespace ? document.createElementNS(namespace, tag) : document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) made.setAttribute(name, value);
    if (parent) parent.appendChild(made);
    return made;
  }
  const svg = (tag, attributes, parent) => element(tag, attributes, parent, SVG);

  function twoDigits(n) { return (n < 10 ? "0" : "") + n; }
  // "mm:ss.mmm", as the timeline writes times; minutes beyond 99 take more digits.
  function formatTime(ms) {
    const minutes = Math.floor(ms / 60000), seconds = Math.floor(ms / 1000) % 60, rest = Math.floor(ms % 1000);
    return twoDigits(minutes) + ":" + twoDigits(seconds) + "." + String(rest).padStart(3, "0");
  }

  // The last item of a list sorted by its first field whose time is at or before ms, or -1.
  function lastAtOrBefore(list, ms, timeOf) {
    let low = 0, high = list.length - 1, found = -1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (timeOf(list[middle]) <= ms) { found = middle; low = middle + 1; } else { high = middle - 1; }
    }
    return found;
  }
  const byFirst = (item) => item[0];

  // ---- the run's lines --------------------------------------------------------------------

  const lineTexts = data.lines.texts, lineTextOf = data.lines.text;
  const lineTimes = new Array(data.lines.steps.length);
  for (let i = 0, t = 0; i < lineTimes.length; ++i) { t += data.lines.steps[i]; lineTimes[i] = t; }
  const firstLineAtOrAfter = (ms) => lastAtOrBefore(lineTimes, ms - 1, (t) => t) + 1;

  // ---- the page's parts -------------------------------------------------------------------

  const page = element("main", {}, document.body);
  element("h1", {}, page).textContent = "Lumaset: " + data.title;
  const mapBox = element("div", { id: "map-box" }, page);
  const map = svg("svg", { id: "map", tabindex: "0", "aria-label": "the stage seen from above, north up" }, mapBox);
  const spotLayer = svg("g", { class: "spots" }, map);
  const pathLayer = svg("g", { class: "paths" }, map);
  const markLayer = svg("g", { class: "marks" }, map);
  const scaleBar = svg("g", { class: "scale" }, map);
  const scaleLine = svg("line", {}, scaleBar), scaleText = svg("text", {}, scaleBar);
  element("p", { class: "help" }, page).textContent =
      "Drag or arrow keys: pan · wheel or + and -: zoom · 0: frame the scene · space: play or pause · , and .: a frame back or on · click anything for its timeline lines";

  const controls = element("div", { id: "controls" }, page);
  const playButton = element("button", { id: "play", type: "button" }, controls);
  const speedSelect = element("select", { id: "speed", "aria-label": "speed" }, controls);
  for (const speed of speeds) {
    const option = element("option", { value: String(speed) }, speedSelect);
    option.textContent = speed + "×";
    if (speed === 1) option.selected = true;
  }
  const scrubber = element("input", { id: "scrubber", type: "range", min: "0", max: String(data.endMs), step: "any",
                                      value: "0", "aria-label": "virtual time" }, controls);
  const clockText = element("span", { id: "now" }, controls);

  const laneBox = element("div", { id: "lanes" }, page);
  const linesBox = element("section", { id: "lines" }, page);
  element("p", {}, linesBox).textContent = "Click an entity or a lane's item to see its timeline lines.";

  // ---- entities ---------------------------------------------------------------------------

  function labelOf(entity, name) {
    if (entity.kind === "player") return name;
    return name ? name + " (#" + entity.handle + ")" : entity.kind + " #" + entity.handle;
  }

  function nameAt(entity, ms) {
    if (entity.names.length === 0) return "";
    const i = lastAtOrBefore(entity.names, ms, byFirst);
    return entity.names[Math.max(i, 0)][1];
  }

  function pointAt(track, ms) { return track[Math.max(lastAtOrBefore(track, ms, byFirst), 0)]; }

  const entities = data.entities.map((entity) => {
    const node = svg("g", { class: "entity " + entity.kind, "data-entity": entity.id }, markLayer);
    let mark;
    if (entity.kind === "car") mark = svg("rect", { width: "14", height: "10" }, node);
    else if (entity.kind === "player") mark = svg("polygon", {}, node);
    else mark = svg("circle", { r: "6" }, node);
    const title = svg("title", {}, node);
    const leader = svg("line", { class: "leader" }, node);
    const label = svg("text", { "font-size": String(layout.fontPx) }, node);
    const path = svg("polyline", { class: "path " + entity.kind }, pathLayer);
    node.addEventListener("click", () => {
      const words = entity.kind === "player" ? "player \\d+" : entity.kind + " " + entity.handle;
      showLinesNaming(labelOf(entity, nameAt(entity, now)), naming(words));
    });
    return { entity, node, mark, title, leader, label, path, px: 0, py: 0, present: false };
  });
  const markers = data.markers.map((marker) => {
    const node = svg("g", { class: "marker", "data-marker": marker.id }, markLayer);
    const mark = svg("polygon", {}, node);
    node.addEventListener("click", () => showLinesNaming(marker.id, naming(marker.id)));
    return { marker, node, mark };
  });
  const spots = data.spots.map((spot) => {
    const node = svg("g", { class: "spot" + (spot.door ? " door" : ""), "data-door": String(spot.door) }, spotLayer);
    const box = svg("rect", {}, node);
    const label = svg("text", { "font-size": String(layout.fontPx) }, node);
    label.textContent = spot.label;
    node.addEventListener("click", () => showLinesNaming(spot.label || "the stage marker's spot", (text) => text.includes(spot.words)));
    return { spot, node, box, label };
  });

  // ---- the view ---------------------------------------------------------------------------

  const view = { cx: 0, cy: 0, scale: 1 };  // the world point in the middle, pixels per unit
  function size() { return { width: map.clientWidth || 800, height: map.clientHeight || 520 }; }
  function frameScene() {
    const [minX, minY, maxX, maxY] = data.frame, { width, height } = size();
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
    view.scale = Math.min(Math.max(view.scale * factor, 1e-4), 1e4);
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

  // ---- drawing at the time shown ----------------------------------------------------------

  let now = 0;

  function inView(x, y, width, height) { return x >= 0 && y >= 0 && x <= width && y <= height; }

  // An entity is drawn again only when what it shows has changed: where it stands on its track,
  // its name or the view. Most of a long run's entities are not yet made or long gone at any one
  // time, and stay as they were drawn.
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
    node.setAttribute("class", "entity " + entity.kind + (present ? "" : " absent"));
    const [x, y] = toPx(parseFloat(point[1]), parseFloat(point[2]));
    item.px = x;
    item.py = y;
    item.present = present;
    if (entity.kind === "car") { item.mark.setAttribute("x", (x - 7).toFixed(1)); item.mark.setAttribute("y", (y - 5).toFixed(1)); }
    else if (entity.kind === "player") item.mark.setAttribute("points", [x, y - 9, x + 8, y + 6, x - 8, y + 6].map((v) => v.toFixed(1)).join(" "));
    else { item.mark.setAttribute("cx", x.toFixed(1)); item.mark.setAttribute("cy", y.toFixed(1)); }
    const text = labelOf(entity, name);
    if (item.label.textContent !== text) item.label.textContent = text;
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
    item.node.setAttribute("class", "marker" + (present ? "" : " absent"));
    const [x, y] = toPx(parseFloat(point[1]), parseFloat(point[2]));
    item.mark.setAttribute("points", [x, y, x - 6, y - 14, x + 6, y - 14].map((v) => v.toFixed(1)).join(" "));
    item.px = x;
    item.py = y;
    item.present = present;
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
  function drawLabels(width, height) {
    const placer = labelPlacer(width, height);
    const shown = entities.filter((item) => item.present && inView(item.px, item.py, width, height));
    for (const item of shown) placer.keepClear(item.px, item.py);
    for (const item of markers) if (item.present) placer.keepClear(item.px, item.py - 7);
    const rank = (item) => (item.entity.kind === "player" ? 0 : item.node.getAttribute("data-name") ? 1 : 2);
    for (const item of entities) if (!shown.includes(item)) showLabel(item.label, item.leader, null, 0, 0);
    for (const r of [0, 1, 2])
      for (const item of shown)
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
    for (const item of spots) drawSpot(item);
    drawScale(width, height);
    drawLabels(width, height);
  }

  // ---- lanes ------------------------------------------------------------------------------

  const quiet = new Set(["none", "clear"]);  // values a lane draws no item for
  const lanes = data.lanes.map((lane) => {
    const row = element("div", { class: "lane", "data-lane": lane.lane }, laneBox);
    element("span", { class: "lane-title" }, row).textContent = lane.title;
    const track = element("div", { class: "lane-track" }, row);
    const value = element("span", { class: "lane-now" }, row);
    const cursor = element("div", { class: "cursor" }, track);
    lane.changes.forEach(([t, shown], i) => {
      if (quiet.has(shown)) return;
      const until = i + 1 < lane.changes.length ? lane.changes[i + 1][0] : data.endMs;
      const item = element("span", { class: "item", title: formatTime(t) + "  " + shown }, track);
      item.style.left = (100 * t / Math.max(data.endMs, 1)) + "%";
      item.style.width = (100 * (until - t) / Math.max(data.endMs, 1)) + "%";
      item.addEventListener("click", (event) => {
        event.stopPropagation();
        showLinesAround(t, lane.title + ": " + shown);
      });
    });
    return { lane, row, value, cursor };
  });

  function drawLanes() {
    for (const { lane, row, value, cursor } of lanes) {
      const i = lastAtOrBefore(lane.changes, now, byFirst);
      const shown = i < 0 ? "none" : lane.changes[i][1];
      row.setAttribute("data-now", shown);
      value.textContent = shown;
      cursor.style.left = (100 * now / Math.max(data.endMs, 1)) + "%";
    }
  }

  // ---- the timeline lines of what was clicked ---------------------------------------------

  function lineText(i) { return formatTime(lineTimes[i]) + "  " + lineTexts[lineTextOf[i]]; }

  function showLines(caption, indices, marked) {
    linesBox.textContent = "";
    element("h2", {}, linesBox).textContent = caption;
    const list = element("pre", {}, linesBox);
    if (indices.length === 0) list.textContent = "(no line)";
    for (const i of indices) {
      const line = element("span", { class: i === marked ? "line marked" : "line" }, list);
      line.textContent = lineText(i) + "\n";
    }
  }

  function showLinesAround(ms, caption) {
    const at = firstLineAtOrAfter(ms), indices = [];
    for (let i = Math.max(0, at - linesAround); i < Math.min(lineTimes.length, at + linesAround); ++i) indices.push(i);
    showLines(caption + " at " + formatTime(ms), indices, at);
  }

  // A test of a line's text: it names the handle ("actor 3", not "actor 30").
  function naming(words) {
    const pattern = new RegExp("\\b" + words + "(?![0-9])");
    return (text) => pattern.test(text);
  }

  // The lines that pass the test nearest the time shown, before and after it.
  function showLinesNaming(caption, names) {
    const texts = new Set();
    lineTexts.forEach((text, i) => { if (names(text)) texts.add(i); });
    const at = firstLineAtOrAfter(now), before = [], after = [];
    for (let i = at - 1; i >= 0 && before.length < linesAround; --i) if (texts.has(lineTextOf[i])) before.unshift(i);
    for (let i = at; i < lineTimes.length && after.length < linesAround; ++i) if (texts.has(lineTextOf[i])) after.push(i);
    showLines(caption + " around " + formatTime(now), before.concat(after), after.length ? after[0] : -1);
  }

  // ---- time -------------------------------------------------------------------------------

  let playing = false, lastFrame = 0;

  function seek(ms) {
    const wanted = Number(ms);
    now = Math.min(Math.max(Number.isFinite(wanted) ? wanted : 0, 0), data.endMs);
    scrubber.value = String(now);
    clockText.textContent = formatTime(now) + " of " + formatTime(data.endMs);
    draw();
    drawLanes();
  }

  // Play from the end starts again from the beginning.
  function setPlaying(on) {
    if (on && now >= data.endMs) seek(0);
    playing = on && now < data.endMs;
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
    lastFrame = frameTime;
    if (now >= data.endMs) return setPlaying(false);
    requestAnimationFrame(tick);
  }

  playButton.addEventListener("click", () => setPlaying(!playing));
  scrubber.addEventListener("input", () => seek(scrubber.value));

  // ---- the mouse and the keys -------------------------------------------------------------

  let drag = null;
  map.addEventListener("pointerdown", (event) => {
    drag = { x: event.clientX, y: event.clientY, moved: false };
    map.focus();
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

  const keys = {
    ArrowLeft: () => pan(60, 0), ArrowRight: () => pan(-60, 0), ArrowUp: () => pan(0, 60), ArrowDown: () => pan(0, -60),
    "+": () => zoom(1.25), "=": () => zoom(1.25), "-": () => zoom(0.8),
    "0": () => { frameScene(); draw(); },
    " ": () => setPlaying(!playing),
    ",": () => seek(now - data.frameMs), ".": () => seek(now + data.frameMs),
  };
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLButtonElement) return;
    const action = keys[event.key];
    if (!action || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    action();
  });
  window.addEventListener("resize", () => draw());

  // ---- ready ------------------------------------------------------------------------------

  // The page opens at the run's end, where --state sees it, or at the time its address asks
  // for ("page.html#t=80000", in ms).
  frameScene();
  setPlaying(false);
  const asked = /^#t=(\d+(?:\.\d+)?)$/.exec(window.location.hash);
  seek(asked ? Number(asked[1]) : data.endMs);
  window.lumasetPage = Object.freeze({ endMs: data.endMs, seek, nowMs: () => now });
})();
