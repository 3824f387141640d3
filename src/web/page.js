// The page: the list of picked files, the direction, and the workers that
// do the work: the converter, the keeper of its output, and the zip for
// "Download all". Nothing leaves the page: files are read in the conversion
// worker, and results are offered as blob: links made here.
"use strict";

const $ = (id) => document.getElementById(id);
const workerUrls = {};
// One record a listed file: {file, item, progress, state, status,
// direction, id, started, blob, url}.
const entries = [];
let converter = null;  // the conversion worker while a run goes on
let keeper = null;     // and the worker that keeps its output
let running = null;    // the entry being converted
let zipping = false;   // while the zip for "Download all" is being made
let nextId = 1;

function workerUrl(id) {
  if (!workerUrls[id]) {
    const source = $(id).textContent;
    workerUrls[id] = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  }
  return workerUrls[id];
}

function formatBytes(n) {
  return `${n.toLocaleString("en-US")} bytes`;
}

function direction() {
  return document.querySelector('input[name="direction"]:checked').value;
}

const kDirectionText = { "-hl": "from HL1 to Source", "-source": "from Source to HL1" };

function addFiles(files) {
  for (const file of files) {
    const item = document.createElement("li");
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = file.name;
    const progress = document.createElement("progress");
    progress.max = 1;
    progress.value = 0;
    progress.setAttribute("aria-label", `Progress of ${file.name}`);
    const state = document.createElement("span");
    state.className = "state";
    item.append(name, progress, state);
    $("list").append(item);
    const entry = { file, item, progress, state, status: "waiting", blob: null, url: null };
    // A file added while a run goes on joins it, in the direction chosen now.
    if (running) entry.direction = direction();
    entries.push(entry);
    setState(entry, "waiting", "Waiting to be converted");
  }
  update();
}

function setState(entry, status, text) {
  entry.status = status;
  entry.state.textContent = text;
  entry.item.className = status;
}

function clearResult(entry) {
  entry.item.querySelector("a")?.remove();
  if (entry.url) URL.revokeObjectURL(entry.url);
  entry.url = null;
  entry.blob = null;
}

function offer(entry, blob) {
  entry.blob = blob;
  entry.url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = entry.url;
  link.download = entry.file.name;
  link.textContent = `Download ${entry.file.name} (${formatBytes(blob.size)})`;
  entry.item.append(link);
  entry.progress.value = 1;
  setState(entry, "done", `Converted ${kDirectionText[entry.direction]}: ${formatBytes(blob.size)}`);
}

function update() {
  const busy = running !== null;
  const done = entries.filter((e) => e.status === "done").length;
  const failed = entries.filter((e) => e.status === "failed").map((e) => e.file.name);
  const left = entries.filter((e) => e.status === "waiting" || e.status === "cancelled").length;
  $("convert").disabled = busy || left === 0;
  $("cancel").disabled = !busy;
  $("download-all").disabled = busy || zipping || done === 0;
  $("clear").disabled = busy || zipping || entries.length === 0;
  if (busy) {
    $("status").textContent = `Converting ${running.file.name}; ${left} more waiting.`;
  } else if (zipping) {
    $("status").textContent = "Packing the zip\u2026";
  } else if (entries.length > 0) {
    // The files that failed are named here too, since this line is read out.
    const which = failed.length > 0 ? ` (${failed.join(", ")})` : "";
    $("status").textContent = `${done} converted, ${failed.length} failed${which}, ${left} to convert.`;
  } else {
    $("status").textContent = "";
  }
}

// When a run ends, the Cancel button that had the focus is off: the summary
// line takes the focus, unless the user has moved it elsewhere.
function focusSummary() {
  if (document.activeElement === document.body || document.activeElement === $("cancel")) $("status").focus();
}

function startNext() {
  const entry = entries.find((e) => e.status === "waiting");
  if (!entry) {
    running = null;
    update();
    focusSummary();
    return;
  }
  running = entry;
  entry.id = nextId++;
  entry.started = performance.now();
  entry.progress.value = 0;
  clearResult(entry);
  setState(entry, "converting", `Converting ${kDirectionText[entry.direction]}\u2026`);
  update();
  converter.postMessage({ id: entry.id, file: entry.file, direction: entry.direction });
}

function onWorkerMessage(event) {
  const message = event.data;
  const entry = running;
  if (!entry || message.id !== entry.id) return;
  if (message.type === "progress") {
    entry.progress.value = message.total > 0 ? message.done / message.total : 1;
    return;
  }
  if (message.type === "done") {
    // How long the conversion took, from the file handed over to its whole
    // output back, for the benchmark.
    entry.item.dataset.seconds = String((performance.now() - entry.started) / 1000);
    offer(entry, message.blob);
  } else {
    entry.progress.value = 0;
    setState(entry, "failed", message.message);
  }
  startNext();
}

function convert() {
  if (running) return;
  const chosen = direction();
  for (const entry of entries) {
    if (entry.status === "waiting" || entry.status === "cancelled") {
      entry.direction = chosen;
      setState(entry, "waiting", "Waiting to be converted");
    }
  }
  if (!converter) {
    converter = new Worker(workerUrl("convert-worker"));
    keeper = new Worker(workerUrl("keeper-worker"));
    const channel = new MessageChannel();
    converter.postMessage({ keeper: channel.port1 }, [channel.port1]);
    keeper.postMessage({ converter: channel.port2 }, [channel.port2]);
    for (const worker of [converter, keeper]) {
      worker.onmessage = onWorkerMessage;
      worker.onerror = (event) => {
        event.preventDefault();
        // An error from workers already ended concerns no file of this run.
        if (event.target === converter || event.target === keeper) stop("The converter stopped unexpectedly.");
      };
    }
  }
  startNext();
  // Convert is off while the run goes on; Cancel, on now, takes the focus.
  if (document.activeElement === $("convert")) $("cancel").focus();
}

// Ends the workers, which stops the conversion at once; the file being
// converted and those still waiting are marked, and none of them is offered.
function stop(text) {
  if (converter) converter.terminate();
  if (keeper) keeper.terminate();
  converter = null;
  keeper = null;
  for (const entry of entries) {
    if (entry.status === "converting" || entry.status === "waiting") {
      entry.progress.value = 0;
      setState(entry, "cancelled", text);
    }
  }
  running = null;
  update();
  focusSummary();
}

function downloadAll() {
  const done = entries.filter((e) => e.status === "done");
  if (done.length === 0 || zipping) return;
  const names = zipNames(done.map((e) => e.file.name));
  const zipper = new Worker(workerUrl("zip-worker"));
  zipping = true;
  update();
  const finish = (message) => {
    zipper.terminate();
    zipping = false;
    update();
    if (message) $("status").textContent = message;
  };
  zipper.onerror = (event) => {
    event.preventDefault();
    finish("Could not make the zip.");
  };
  zipper.onmessage = (event) => {
    if (event.data.type !== "done") {
      finish(event.data.message);
      return;
    }
    finish(null);
    const url = URL.createObjectURL(event.data.blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = "quorvel-converted.zip";
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  };
  zipper.postMessage({ entries: done.map((e, i) => ({ name: names[i], blob: e.blob })) });
}

function clearList() {
  if (running) return;
  for (const entry of entries) clearResult(entry);
  entries.length = 0;
  $("list").replaceChildren();
  $("files").value = "";
  update();
}

$("files").addEventListener("change", () => {
  addFiles($("files").files);
  $("files").value = "";
});
$("convert").addEventListener("click", convert);
$("cancel").addEventListener("click", () => stop("Cancelled"));
$("download-all").addEventListener("click", downloadAll);
$("clear").addEventListener("click", clearList);

const drop = $("drop");
drop.addEventListener("dragover", (event) => {
  event.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  addFiles(event.dataTransfer.files);
});
// A file dropped beside the zone would make the browser open it in place of
// the page, and the list would be lost.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());
update();
