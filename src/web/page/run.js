// A run: the queued files ported to the target, on as many conversion
// workers as the browser has cores for (at most four). A model of the other
// flavour, or mixed, is converted: a small one whole by one worker, several
// at once; a large one cut into pieces that the workers convert at once
// (workers/pieces.js). The keeper worker gathers every output into Blobs. A
// model already of the target's flavour is kept, and every other file
// copied, as it is. Files are read in the workers, or here for them where
// the browser lets no worker read (reads.js). Cancel, or a converter that
// stops, ends every worker, which stops the conversions at once; the next
// run starts new ones. The converters hand their output to the keeper
// through the page, which passes each part on without a copy.
import { batch, finish, moveTo, newId, queue, records, setBatch, setProgress, unqueue } from "./state.js";
import { againText, copiedText, isModel, kTargets, keptText, passReport } from "./reports.js";
import { answerRead, readsInPage } from "./reads.js";
import { startWorker } from "./workers.js";
import { askForTarget, chosenTarget, lockTarget } from "./target.js";
import { focusSummary, showBatchProgress } from "./controls.js";
import { examine, isExamined } from "./examine.js";

const kMessageReadInput = "Could not read input file.";
const kMaxWorkers = 4;
// A file of at least kSplitFrom bytes is cut into pieces of about
// kPieceSize, so that every worker takes part in it; each piece is read and
// converted as a file of its own.
const kPieceSize = 8 << 20;
const kSplitFrom = 2 * kPieceSize;

let pool = null;      // {keeper, workers: [{worker, job}]} while a run goes on
let target = null;    // the target of the run going on
const jobs = new Map();  // request id -> {record, kind: "whole", "plan" or "piece", index, worker}
const passing = new Set();  // the records being kept or copied
// What the run knows of each file it converts: {started, split}, split
// {pieces, next, outputs, counts, left} for a file cut into pieces.
const conversions = new WeakMap();
let bytes = { total: 0, done: 0 };  // of the files the run takes

// Where the page reads for the workers, every byte passes through this one
// thread, and more workers only wait for it: one then does all the work.
function workerCount() {
  if (readsInPage()) return 1;
  return Math.max(1, Math.min(kMaxWorkers, navigator.hardwareConcurrency || 1));
}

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
  const now = records.filter((r) => r.status === "converting").reduce((sum, r) => sum + r.progress * r.file.size, 0);
  showBatchProgress(bytes.total > 0 ? Math.min(1, (bytes.done + now) / bytes.total) : 1);
}

function done(record) {
  bytes.done += record.file.size;
  progress();
}

// Keeps or copies the record as it is, once it is known to be readable;
// unless meanwhile it was removed, or this run cancelled.
function passOn(record, outcome, text) {
  const run = pool;
  passing.add(record);
  readable(record.file).then((ok) => {
    if (pool !== run || !passing.delete(record)) return;
    if (records.includes(record) && record.status === "waiting") {
      if (ok) finish(record, outcome, record.file, { target, text });
      else moveTo(record, "failed", kMessageReadInput);
      done(record);
    }
    pump();
  });
}

// The next thing a free worker can do: a piece of a large file already
// cut, else the next file of the run that has been examined (kept and
// copied files are taken on the way, without a worker). Null when there is
// nothing for a worker yet.
function nextJob() {
  for (const record of records) {
    const split = conversions.get(record)?.split;
    if (record.status === "converting" && split?.pieces && split.next < split.pieces.length) {
      return { record, kind: "piece", index: split.next++ };
    }
  }
  for (const record of records) {
    if (record.status !== "waiting" || !record.queued || passing.has(record)) continue;
    if (!record.model) {
      passOn(record, "copied", copiedText(null));
    } else if (!record.flavour) {
      // The run waits for the examiner's word on it (resume); one whose
      // examination failed, or was never made, is examined again.
      if (!isExamined(record)) examine(record);
    } else if (record.flavour === kTargets[target].flavour) {
      passOn(record, "kept", keptText(record.flavour));
    } else if (!isModel(record.flavour)) {
      passOn(record, "copied", copiedText(record.flavour));
    } else {
      moveTo(record, "converting", `Converting to ${kTargets[target].name}\u2026`);
      const split = record.file.size >= kSplitFrom && pool.workers.length > 1;
      conversions.set(record, {
        started: performance.now(), split: split ? { pieces: null, next: 0, outputs: [], counts: [], left: 0 } : null,
      });
      return { record, kind: split ? "plan" : "whole" };
    }
  }
  return null;
}

// Gives every free worker something to do, and ends the run when nothing is
// left to do.
function pump() {
  if (!pool) return;
  for (const slot of pool.workers) {
    if (slot.job) continue;
    const job = nextJob();
    if (!job) break;
    start(slot, job);
  }
  // A conversion whose converter is free may still wait for its output.
  const busy = jobs.size > 0 || passing.size > 0;
  const left = records.some((r) => r.status === "waiting" && r.queued);
  if (!busy && !left) endRun();
}

function start(slot, job) {
  const id = newId();
  job.worker = slot;
  slot.job = job;
  jobs.set(id, job);
  const { record } = job;
  const direction = kTargets[target].switch;
  if (job.kind === "whole") slot.worker.postMessage({ id, file: record.file, direction });
  if (job.kind === "plan") slot.worker.postMessage({ id, file: record.file, plan: kPieceSize });
  if (job.kind === "piece") {
    slot.worker.postMessage({ id, file: record.file, direction, piece: conversions.get(record).split.pieces[job.index] });
  }
}

// The worker of a job is free again once it has said its last word on it.
function free(job) {
  if (job.worker.job === job) job.worker.job = null;
}

// A piece's output and counts are in: once all are, the file's output is
// the pieces' outputs joined, up to the one that a 0x1A ended.
function pieceDone(record, index, output, counts) {
  const { split } = conversions.get(record);
  split.outputs[index] = output;
  split.counts[index] = counts;
  const piece = split.pieces[index];
  setProgress(record, record.progress + (piece.end - piece.start) / Math.max(1, record.file.size));
  progress();
  if (--split.left > 0) return;
  const last = split.counts.findIndex((c) => c.endMark);
  const taken = last < 0 ? split.pieces.length : last + 1;
  const total = { direction: kTargets[target].switch, rewritten: 0, blended: 0, dropped: 0 };
  for (const c of split.counts.slice(0, taken)) {
    total.rewritten += c.rewritten;
    total.blended += c.blended;
    total.dropped = Math.max(total.dropped, c.dropped);
  }
  const blob = new Blob(split.outputs.slice(0, taken), { type: "application/octet-stream" });
  converted(record, blob, total);
}

function converted(record, blob, counts) {
  // How long the conversion took, from the file handed over to its whole
  // output back, for the benchmark.
  const seconds = (performance.now() - conversions.get(record).started) / 1000;
  conversions.delete(record);
  finish(record, "converted", blob, { target, text: passReport(counts, record.flavour), counts, seconds });
  done(record);
}

function failed(record, message) {
  if (record.status !== "converting") return;
  conversions.delete(record);
  moveTo(record, "failed", message);
  done(record);
}

// A conversion, of a whole file or of a piece, is done once both its counts
// (from the converter, which is then free) and its output (from the keeper)
// are in, in whichever order they come.
function conversionDone(id, job) {
  if (job.counts === undefined || job.output === undefined) return;
  jobs.delete(id);
  if (job.record.status !== "converting") return;
  if (job.kind === "whole") converted(job.record, job.output, job.counts);
  else pieceDone(job.record, job.index, job.output, job.counts);
}

function onWorkerMessage({ data }) {
  if (!pool) return;  // from workers already ended
  if (data.forKeeper) {
    pool.keeper.postMessage(data, data.part ? [data.part] : []);
    return;
  }
  const job = jobs.get(data.id);
  if (!job) return;
  const { record } = job;
  if (data.type === "progress") {
    if (job.kind === "whole") {
      setProgress(record, data.total > 0 ? data.done / data.total : 1);
      progress();
    }
    return;
  }
  if (data.type === "done") {
    job.output = data.blob;
    conversionDone(data.id, job);
  } else if (data.type === "counts") {
    free(job);
    job.counts = data;
    conversionDone(data.id, job);
  } else if (data.type === "plan") {
    jobs.delete(data.id);
    free(job);
    if (record.status === "converting") {
      Object.assign(conversions.get(record).split, { pieces: data.pieces, left: data.pieces.length });
    }
  } else {
    jobs.delete(data.id);
    free(job);
    failed(record, data.message);
  }
  pump();
}

function startWorkers() {
  const keeper = startWorker("keeper-worker");
  const workers = Array.from({ length: workerCount() }, () => ({ worker: startWorker("convert-worker"), job: null }));
  for (const worker of [keeper, ...workers.map((slot) => slot.worker)]) {
    worker.onmessage = (event) => answerRead(event.target, event.data) || onWorkerMessage(event);
    worker.onerror = (event) => {
      event.preventDefault();
      // An error from workers already ended concerns no file of this run.
      if (pool && (event.target === pool.keeper || pool.workers.some((slot) => slot.worker === event.target))) {
        stop("The converter stopped unexpectedly.");
      }
    };
  }
  pool = { keeper, workers };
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
  setBatch({ running: true });
  progress();
  pump();
}

function endRun() {
  for (const worker of [pool.keeper, ...pool.workers.map((slot) => slot.worker)]) worker.terminate();
  pool = null;
  jobs.clear();
  setBatch({ running: false });
  lockTarget(false);
  showBatchProgress(null);
  focusSummary();
}

// The examiner has had its word on a file: the run takes it if it waited.
export function resume() {
  pump();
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
  if (!chosenTarget()) {
    askForTarget();
    return;
  }
  queue(record);
  startRun();
}

// Ends the workers, which stops the conversions at once; the files being
// converted and those queued are marked, and none of them is offered.
export function stop(text) {
  if (!pool) return;
  for (const record of records) {
    // A result queued again and not yet taken stays as it was.
    if (record.status === "waiting" && record.previous !== null) continue;
    if (record.status === "converting" || (record.status === "waiting" && record.queued)) {
      conversions.delete(record);
      moveTo(record, "cancelled", text);
    }
  }
  passing.clear();
  endRun();
}

// A file added while a run goes on joins it.
export function joinRun(record) {
  if (!batch.running) return;
  queue(record);
  bytes.total += record.file.size;
  pump();
}

// A new target: every model whose result is not of it is queued again, and
// says why, its result kept till a run takes it; one queued again whose
// result fits the new target is offered again as it was; nothing else
// changes.
export function retarget(newTarget) {
  for (const record of records) {
    if (record.blob === null || !isModel(record.flavour)) continue;
    if (record.target !== newTarget) queue(record, againText(newTarget));
    else if (record.previous !== null) unqueue(record);
  }
}
