// A run: the queued files ported to the target one after another. A model
// of the other flavour, or mixed, is converted by the conversion worker,
// whose output the keeper worker gathers into Blobs; a model already of the
// target's flavour is kept, and every other file copied, as it is. Files are
// read in the worker, or here for it where the browser lets no worker read
// (reads.js). Cancel, or a converter that stops, ends both workers, which
// stops the conversion at once; the next run starts new ones.
import { batch, finish, moveTo, newId, queue, records, setBatch, setProgress } from "./state.js";
import { againText, copiedText, isModel, kTargets, keptText, passReport } from "./reports.js";
import { answerRead } from "./reads.js";
import { startWorker } from "./workers.js";
import { askForTarget, chosenTarget, lockTarget } from "./target.js";
import { focusSummary, showBatchProgress } from "./controls.js";

const kMessageReadInput = "Could not read input file.";

let converter = null;  // the conversion worker while a run goes on
let keeper = null;     // and the worker that keeps its output
let target = null;     // the target of the run going on
let bytes = { total: 0, done: 0 };  // of the files the run takes

// Whether a file can still be read: one byte of it, or the whole of an
// empty one (a file removed after it was picked shows a size of 0).
async function readable(file) {
  try {
    await (file.size === 0 ? file : file.slice(0, 1)).arrayBuffer();
    return true;
  } catch (error) {
    return false;
  }
}

function progress() {
  const running = batch.running;
  const now = running ? running.progress * running.file.size : 0;
  showBatchProgress(bytes.total > 0 ? (bytes.done + now) / bytes.total : 1);
}

function next() {
  if (batch.running) bytes.done += batch.running.file.size;
  startNext();
}

// Keeps or copies the record as it is, once it is known to be readable.
function passOn(record, outcome, text) {
  readable(record.file).then((ok) => {
    if (batch.running !== record) return;  // cancelled meanwhile
    if (ok) finish(record, outcome, record.file, { target, text });
    else moveTo(record, "failed", kMessageReadInput);
    next();
  });
}

function startNext() {
  const record = records.find((r) => r.status === "waiting" && r.queued);
  if (!record) {
    endRun();
    return;
  }
  setBatch({ running: record });
  progress();
  if (!record.model) {
    passOn(record, "copied", copiedText(null));
    return;
  }
  // The run waits for the examiner's word on this file (resume).
  if (!record.flavour) return;
  if (record.flavour === kTargets[target].flavour) {
    passOn(record, "kept", keptText(record.flavour));
    return;
  }
  if (!isModel(record.flavour)) {
    passOn(record, "copied", copiedText(record.flavour));
    return;
  }
  record.request = newId();
  record.started = performance.now();
  const direction = kTargets[target].switch;
  moveTo(record, "converting", `Converting to ${kTargets[target].name}\u2026`);
  converter.postMessage({ id: record.request, file: record.file, direction });
}

// The examiner has had its word on record: the run goes on if it waited for it.
export function resume(record) {
  if (batch.running === record && record.status === "waiting") startNext();
  else if (batch.running === record && record.status === "failed") next();
}

function onWorkerMessage({ data }) {
  const record = batch.running;
  if (!record || data.id !== record.request) return;
  if (data.type === "progress") {
    setProgress(record, data.total > 0 ? data.done / data.total : 1);
    progress();
    return;
  }
  if (data.type === "counts") {
    record.pending = data;
    return;
  }
  if (data.type === "done") {
    // How long the conversion took, from the file handed over to its whole
    // output back, for the benchmark.
    const seconds = (performance.now() - record.started) / 1000;
    const counts = record.pending;
    finish(record, "converted", data.blob, { target, text: passReport(counts, record.flavour), counts, seconds });
  } else {
    moveTo(record, "failed", data.message);
  }
  next();
}

function startWorkers() {
  if (converter) return;
  converter = startWorker("convert-worker");
  keeper = startWorker("keeper-worker");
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

// Starts a run toward the target chosen now, unless one goes on; without a
// target, asks for one.
function startRun() {
  if (batch.running) return;
  target = chosenTarget();
  if (!target) {
    askForTarget();
    return;
  }
  const queued = records.filter((r) => r.status === "waiting" && r.queued);
  bytes = { total: queued.reduce((sum, r) => sum + r.file.size, 0), done: 0 };
  lockTarget(true);
  startWorkers();
  startNext();
}

function endRun() {
  setBatch({ running: null });
  lockTarget(false);
  showBatchProgress(null);
  focusSummary();
}

// Queues every file not yet taken, and those stopped by Cancel, and runs
// them toward the target.
export function convertBatch() {
  if (batch.running) return;
  if (!chosenTarget()) {
    askForTarget();
    return;
  }
  for (const record of records) {
    if ((record.status === "waiting" && !record.queued) || record.status === "cancelled") queue(record);
  }
  startRun();
}

// Retry: one file again, toward the target.
export function retry(record) {
  queue(record);
  startRun();
}

// Ends the workers, which stops the conversion at once; the file being
// converted and those queued are marked, and none of them is offered.
export function stop(text) {
  if (converter) converter.terminate();
  if (keeper) keeper.terminate();
  converter = null;
  keeper = null;
  for (const record of records) {
    if (record.status === "converting" || (record.status === "waiting" && record.queued)) {
      moveTo(record, "cancelled", text);
    }
  }
  endRun();
}

// A file added while a run goes on joins it.
export function joinRun(record) {
  if (!batch.running) return;
  queue(record);
  bytes.total += record.file.size;
}

// A new target: every model whose result is not of it is queued again, and
// says why; nothing else is.
export function retarget(newTarget) {
  for (const record of records) {
    if (record.blob !== null && isModel(record.flavour) && record.target !== newTarget) {
      queue(record, againText(newTarget));
    }
  }
}
