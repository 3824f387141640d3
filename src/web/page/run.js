// A run: the queued files converted one after another by the conversion
// worker, whose output the keeper worker gathers into Blobs. Files are read
// in the worker, or here for it where the browser lets no worker read
// (reads.js). Cancel, or a converter that stops, ends both workers, which
// stops the conversion at once; the next run starts new ones.
import { batch, examined, finish, moveTo, newId, queue, records, setBatch, setProgress } from "./state.js";
import { kDirectionText, kSkippedText, passReport } from "./reports.js";
import { answerRead } from "./reads.js";
import { startWorker } from "./workers.js";
import { chosenDirection } from "./direction.js";
import { focusSummary } from "./controls.js";

let converter = null;  // the conversion worker while a run goes on
let keeper = null;     // and the worker that keeps its output

// The direction a queued record goes now: a fixed one, or by its flavour
// when that is known; "auto" leaves it to the worker.
function resolve(record) {
  if (record.queued !== "auto" || !record.flavour) return record.queued;
  if (record.flavour === "hl1") return "-hl";
  if (record.flavour === "source") return "-source";
  return null;
}

function startNext() {
  const record = records.find((r) => r.status === "waiting" && r.queued);
  if (!record) {
    setBatch({ running: null });
    focusSummary();
    return;
  }
  setBatch({ running: record });
  record.request = newId();
  record.started = performance.now();
  const direction = resolve(record);
  if (direction === null) {
    moveTo(record, "skipped", kSkippedText);
    startNext();
    return;
  }
  const how = direction === "auto" ? "by its flavour" : kDirectionText[direction];
  moveTo(record, "converting", `Converting ${how}\u2026`);
  converter.postMessage({ id: record.request, file: record.file, direction });
}

function onWorkerMessage({ data }) {
  const record = batch.running;
  if (!record || data.id !== record.request) return;
  if (data.type === "progress") {
    setProgress(record, data.total > 0 ? data.done / data.total : 1);
    return;
  }
  if (data.type === "flavour") {
    examined(record, data.flavour, data.tenNumberLines);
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
    finish(record, data.blob, record.pending, passReport(record.pending), seconds);
  } else if (data.type === "skipped") {
    moveTo(record, "skipped", kSkippedText);
  } else {
    moveTo(record, "failed", data.message);
  }
  startNext();
}

export function startRun() {
  if (!converter) {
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
  startNext();
}

// Queues the files left to convert, each in the direction chosen now, but
// those stopped by Cancel, which keep theirs; a fixed direction also takes
// the files that have nothing to convert by their flavour. With none left,
// every listed file is converted again, in the direction chosen now.
export function convertBatch() {
  if (batch.running) return;
  const chosen = chosenDirection();
  let left = records.filter((r) => r.status === "waiting" || r.status === "cancelled" ||
                                   (r.status === "skipped" && chosen !== "auto"));
  if (left.length === 0) left = records.filter((r) => r.status !== "failed");
  for (const record of left) queue(record, record.status === "cancelled" && record.queued ? record.queued : chosen);
  startRun();
}

// Queues one record again: Retry goes the way the file was queued, Convert
// again the other way from its last pass.
export function convertAgain(record, action) {
  const direction = action === "again" ? record.queued ?? chosenDirection() : record.direction === "-hl" ? "-source" : "-hl";
  queue(record, direction);
  if (!batch.running) startRun();
}

// Ends the workers, which stops the conversion at once; the file being
// converted and those queued are marked, keep the direction they were
// queued with, and none of them is offered.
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
  setBatch({ running: null });
  focusSummary();
}

// A file added while a run goes on joins it, in the direction chosen now.
export function joinRun(record) {
  if (batch.running) record.queued = chosenDirection();
}
