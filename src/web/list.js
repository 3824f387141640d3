// One listed file in the page: its name and path, its flavour, a progress
// bar, what happened to it, its result and its own buttons. The hooks that
// tests and scripts may rely on are data attributes of its li: data-flavour
// once examined; data-direction, data-rewritten and, after -source,
// data-blended and data-dropped after a pass. Its button "View" opens the
// view of a file with triangles.
"use strict";

let nextNameId = 1;

// Makes the item of a record {file, path}; actions gets the record and the
// name of a button ("view", "remove", "again", "other-way").
function makeItem(record, actions) {
  const item = document.createElement("li");
  const name = document.createElement("span");
  name.className = "name";
  name.id = `file-name-${nextNameId++}`;
  name.textContent = record.path;
  const progress = document.createElement("progress");
  progress.max = 1;
  progress.value = 0;
  progress.setAttribute("aria-label", `Progress of ${record.path}`);
  const flavour = document.createElement("span");
  flavour.className = "flavour";
  flavour.textContent = "Reading its flavour\u2026";
  const warning = document.createElement("span");
  warning.className = "warning";
  const state = document.createElement("span");
  state.className = "state";
  const buttons = document.createElement("span");
  buttons.className = "buttons";
  for (const [action, text] of [["view", "View"], ["again", "Retry"], ["other-way", "Convert again"], ["remove", "Remove"]]) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = action;
    button.textContent = text;
    // "View" is named so, the file it opens being its description.
    if (action === "view") {
      button.setAttribute("aria-describedby", name.id);
    } else {
      button.setAttribute("aria-label", `${text}: ${record.path}`);
    }
    button.addEventListener("click", () => actions(record, action));
    buttons.append(button);
  }
  item.append(name, progress, flavour, warning, state, buttons);
  Object.assign(record, { item, progress, flavourLine: flavour, warningLine: warning, state, buttons });
  return item;
}

function showFlavour(record) {
  record.item.dataset.flavour = record.flavour;
  record.flavourLine.textContent = flavourText(record.flavour, record.tenNumberLines);
}

function showWarning(record, text) {
  record.warningLine.textContent = text ?? "";
  record.item.classList.toggle("mismatch", Boolean(text));
}

function setState(record, status, text) {
  record.status = status;
  record.state.textContent = text;
  record.item.classList.remove("waiting", "converting", "done", "unchanged", "skipped", "failed", "cancelled");
  record.item.classList.add(status);
}

// Which of its own buttons a record offers, by its status and the run.
function updateButtons(record, running) {
  const finished = record.status === "done" || record.status === "unchanged";
  const show = {
    view: record.flavour === "hl1" || record.flavour === "source",
    again: !running && (record.status === "failed" || record.status === "cancelled"),
    "other-way": !running && finished,
    remove: record !== running,
  };
  for (const button of record.buttons.children) {
    button.hidden = !show[button.className];
  }
  const otherWay = record.buttons.querySelector(".other-way");
  if (finished) {
    const other = record.direction === "-hl" ? "Source to HL1" : "HL1 to Source";
    otherWay.textContent = `Convert again, ${other}`;
    otherWay.setAttribute("aria-label", `Convert ${record.path} again, ${other}`);
  }
}

function clearResult(record) {
  record.item.querySelector("a")?.remove();
  if (record.url) URL.revokeObjectURL(record.url);
  record.url = null;
  record.blob = null;
  for (const key of ["direction", "rewritten", "blended", "dropped"]) delete record.item.dataset[key];
}

// Shows what a pass did and offers its output; a pass that rewrote nothing
// is offered marked as such, never as a conversion.
function offer(record, blob, counts) {
  record.blob = blob;
  record.counts = counts;
  record.url = URL.createObjectURL(blob);
  const data = record.item.dataset;
  data.direction = counts.direction;
  data.rewritten = String(counts.rewritten);
  if (counts.direction === "-source") {
    data.blended = String(counts.blended);
    data.dropped = formatWeight(counts.dropped);
  }
  const name = record.path.slice(record.path.lastIndexOf("/") + 1);
  const link = document.createElement("a");
  link.href = record.url;
  link.download = name;
  const unchanged = counts.rewritten === 0;
  link.textContent = `Download ${name}${unchanged ? ", line ends only" : ""} (${formatBytes(blob.size)})`;
  record.buttons.before(link);
  record.progress.value = 1;
  setState(record, unchanged ? "unchanged" : "done", passReport(counts));
}
