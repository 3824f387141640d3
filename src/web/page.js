// The page: the list of picked files, the direction, and the workers that
// do the work: the examiner, which finds each file's flavour as it is
// listed, the converter, the keeper of its output, and the zip for
// "Download all". Nothing leaves the page: files are read in the workers,
// or here for them where the browser lets no worker read (reads.js), and
// results are offered as blob: links made here.
"use strict";

const $ = (id) => document.getElementById(id);
const workerUrls = {};
// One record a listed file: {file, path, handle, item and its parts,
// flavour, tenNumberLines, status, queued (the direction it was queued
// with: "auto", "-hl" or "-source"), direction (of its last pass), counts,
// id, started, blob, url}.
const entries = [];
let examiner = null;   // the worker that finds flavours
let converter = null;  // the conversion worker while a run goes on
let keeper = null;     // and the worker that keeps its output
let running = null;    // the record being converted
let zipJob = null;     // {worker} while the zip for "Download all" is packed
let nextId = 1;

function workerUrl(id) {
  if (!workerUrls[id]) {
    const source = $(id).textContent;
    workerUrls[id] = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  }
  return workerUrls[id];
}

function chosenDirection() {
  return document.querySelector('input[name="direction"]:checked').value;
}

const byId = (id) => entries.find((e) => e.id === id);

function examine(record) {
  if (!examiner) {
    examiner = new Worker(workerUrl("convert-worker"));
    examiner.onmessage = ({ data }) => {
      if (answerRead(examiner, data)) return;
      const found = entries.find((e) => e.examineId === data.id);
      if (!found) return;
      if (data.type === "flavour") {
        found.flavour = data.flavour;
        found.tenNumberLines = data.tenNumberLines;
        showFlavour(found);
        warn(found);
      } else if (data.type === "failed" && found.status === "waiting" && !found.queued) {
        found.flavourLine.textContent = "";
        setState(found, "failed", data.message);
      }
      update();
    };
  }
  record.examineId = nextId++;
  examiner.postMessage({ id: record.examineId, file: record.file, examine: true });
}

// The warning a record shows for the direction it would be converted in.
function warn(record) {
  if (!record.flavour) return;
  const direction = record.status === "waiting" && record.queued ? record.queued : chosenDirection();
  showWarning(record, record.status === "waiting" || record.status === "cancelled" ? directionWarning(record.flavour, direction) : null);
}

// Lists files: [{file, path, handle}], path relative to a picked or dropped
// folder, handle where the browser gave one.
function addFiles(found) {
  for (const { file, path, handle } of found) {
    const record = { file, path: path ?? file.name, handle: handle ?? null, flavour: null, status: "waiting",
                     queued: null, blob: null, url: null };
    $("list").append(makeItem(record, onItemAction));
    entries.push(record);
    setState(record, "waiting", "Waiting to be converted");
    // A file added while a run goes on joins it, in the direction chosen now.
    if (running) record.queued = chosenDirection();
    examine(record);
  }
  update();
}

function onItemAction(record, action) {
  if (action === "view") {
    openView(record);
    return;
  }
  if (action === "remove") {
    if (record === running) return;
    clearResult(record);
    record.item.remove();
    entries.splice(entries.indexOf(record), 1);
  } else {
    // Retry goes the way the file was queued; Convert again, the other way
    // from its last pass.
    const direction = action === "again" ? record.queued ?? chosenDirection() : record.direction === "-hl" ? "-source" : "-hl";
    clearResult(record);
    record.queued = direction;
    setState(record, "waiting", "Waiting to be converted");
    warn(record);
    if (!running) startRun();
  }
  update();
}

function update() {
  const busy = running !== null;
  const zipping = zipJob !== null;
  const finished = entries.filter((e) => e.status === "done" || e.status === "unchanged").length;
  $("convert").disabled = busy || zipping || entries.length === 0;
  $("cancel").disabled = !busy && !zipping;
  $("download-all").disabled = busy || zipping || finished === 0;
  $("save-folder").disabled = busy || zipping || finished === 0;
  $("clear").disabled = busy || zipping || entries.length === 0;
  for (const record of entries) updateButtons(record, running);
  if (busy) {
    const left = entries.filter((e) => e.status === "waiting" && e.queued).length;
    $("status").textContent = `Converting ${running.path}; ${left} more waiting.`;
  } else if (!zipping) {
    $("status").textContent = entries.length > 0 ? summaryText(entries) : "";
  }
}

// When a run ends, the Cancel button that had the focus is off: the summary
// line takes the focus, unless the user has moved it elsewhere.
function focusSummary() {
  if (document.activeElement === document.body || document.activeElement === $("cancel") ||
      document.activeElement?.disabled || document.activeElement?.hidden) {
    $("status").focus();
  }
}

// The direction a queued record goes now: a fixed one, or by its flavour
// when that is known; "auto" leaves it to the worker.
function resolve(record) {
  if (record.queued !== "auto" || !record.flavour) return record.queued;
  if (record.flavour === "hl1") return "-hl";
  if (record.flavour === "source") return "-source";
  return null;
}

function startNext() {
  const record = entries.find((e) => e.status === "waiting" && e.queued);
  if (!record) {
    running = null;
    update();
    focusSummary();
    return;
  }
  running = record;
  record.id = nextId++;
  record.started = performance.now();
  record.progress.value = 0;
  clearResult(record);
  showWarning(record, null);
  const direction = resolve(record);
  if (direction === null) {
    setState(record, "skipped", kSkippedText);
    startNext();
    return;
  }
  const how = direction === "auto" ? "by its flavour" : kDirectionText[direction];
  setState(record, "converting", `Converting ${how}\u2026`);
  update();
  converter.postMessage({ id: record.id, file: record.file, direction });
}

function onWorkerMessage({ data }) {
  const record = running;
  if (!record || data.id !== record.id) return;
  if (data.type === "progress") {
    record.progress.value = data.total > 0 ? data.done / data.total : 1;
    return;
  }
  if (data.type === "flavour") {
    record.flavour = data.flavour;
    record.tenNumberLines = data.tenNumberLines;
    showFlavour(record);
    return;
  }
  if (data.type === "counts") {
    record.direction = data.direction;
    record.pending = data;
    return;
  }
  if (data.type === "done") {
    // How long the conversion took, from the file handed over to its whole
    // output back, for the benchmark.
    record.item.dataset.seconds = String((performance.now() - record.started) / 1000);
    offer(record, data.blob, record.pending);
  } else if (data.type === "skipped") {
    setState(record, "skipped", kSkippedText);
  } else {
    record.progress.value = 0;
    setState(record, "failed", data.message);
  }
  startNext();
}

function startRun() {
  if (!converter) {
    converter = new Worker(workerUrl("convert-worker"));
    keeper = new Worker(workerUrl("keeper-worker"));
    const channel = new MessageChannel();
    converter.postMessage({ keeper: channel.port1 }, [channel.port1]);
    keeper.postMessage({ converter: channel.port2 }, [channel.port2]);
    for (const worker of [converter, keeper]) {
      worker.onmessage = (event) => answerRead(event.target, event.data) || onWorkerMessage(event);
      worker.onerror = (event) => {
        event.preventDefault();
        // An error from workers already ended concerns no file of this run.
        if (event.target === converter || event.target === keeper) stop("The converter stopped unexpectedly.");
      };
    }
  }
  startNext();
}

// Queues the files left to convert, each in the direction chosen now, but
// those stopped by Cancel, which keep theirs; a fixed direction also takes
// the files that have nothing to convert by their flavour. With none left,
// every listed file is converted again, in the direction chosen now.
function convert() {
  if (running) return;
  const chosen = chosenDirection();
  let left = entries.filter((e) => e.status === "waiting" || e.status === "cancelled" ||
                                   (e.status === "skipped" && chosen !== "auto"));
  if (left.length === 0) left = entries.filter((e) => e.status !== "failed");
  for (const record of left) {
    if (record.status !== "cancelled" || !record.queued) record.queued = chosen;
    clearResult(record);
    setState(record, "waiting", "Waiting to be converted");
  }
  startRun();
  // Convert is off while the run goes on; Cancel, on now, takes the focus.
  if (document.activeElement === $("convert")) $("cancel").focus();
}

// Ends the workers, which stops the conversion at once; the file being
// converted and those queued are marked, keep the direction they were
// queued with, and none of them is offered.
function stop(text) {
  if (converter) converter.terminate();
  if (keeper) keeper.terminate();
  converter = null;
  keeper = null;
  for (const record of entries) {
    if (record.status === "converting" || (record.status === "waiting" && record.queued)) {
      record.progress.value = 0;
      setState(record, "cancelled", text);
      warn(record);
    }
  }
  running = null;
  update();
  focusSummary();
}

function clearList() {
  if (running) return;
  for (const record of entries) clearResult(record);
  entries.length = 0;
  $("list").replaceChildren();
  update();
}

$("convert").addEventListener("click", convert);
$("cancel").addEventListener("click", () => (zipJob ? cancelZip() : stop("Cancelled")));
$("clear").addEventListener("click", clearList);
for (const radio of document.querySelectorAll('input[name="direction"]')) {
  radio.addEventListener("change", () => entries.forEach(warn));
}
watchPickers(addFiles);
update();
