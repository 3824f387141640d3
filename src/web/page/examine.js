// The examiner: a conversion worker of its own that reads each model file as
// it is listed, with the conversion's own scan, and counts its vertex lines
// of each flavour over the whole file, so that the list says what each file
// is before anything converts. Other files are not examined: they are
// copied as they are.
import { examined, moveTo, newId, records, setProgress, watch } from "./state.js";
import { answerRead } from "./reads.js";
import { startWorker } from "./workers.js";

const kMessageStopped = "The converter stopped unexpectedly.";

let examiner = null;
let onExamined = () => {};
// The records asked about, by the id of the request, till the answer.
const asked = new Map();
// How often a record's examination was lost to an examiner that stopped.
const lost = new WeakMap();

// fn(record) hears every record examined, or that could not be.
export function watchExamined(fn) {
  onExamined = fn;
}

// Whether the examiner has the record in hand.
export const isExamined = (record) => [...asked.values()].includes(record);

function failed(record, message) {
  if (record.status === "waiting") moveTo(record, "failed", message);
  onExamined(record);
}

function startExaminer() {
  examiner = startWorker("convert-worker");
  examiner.onmessage = ({ data }) => {
    if (answerRead(examiner, data)) return;
    const found = asked.get(data.id);
    if (!found) return;
    if (data.type === "progress") {
      if (!found.flavour) setProgress(found, data.total > 0 ? data.done / data.total : 1);
      return;
    }
    asked.delete(data.id);
    if (!records.includes(found)) return;
    if (data.type === "flavour") {
      const { flavour, hl1Lines, sourceLines, tenNumberLines } = data;
      examined(found, { flavour, hl1Lines, sourceLines, tenNumberLines });
      onExamined(found);
    } else if (data.type === "failed") {
      failed(found, data.message);
    }
  };
  // An examiner that stops (out of memory, say) is replaced, and what it had
  // in hand asked again; a file that stops two of them fails.
  examiner.onerror = (event) => {
    event.preventDefault();
    examiner.terminate();
    examiner = null;
    const pending = [...asked.values()];
    asked.clear();
    for (const record of pending) {
      lost.set(record, (lost.get(record) ?? 0) + 1);
      if (lost.get(record) > 1) failed(record, kMessageStopped);
      else examine(record);
    }
  };
}

export function examine(record) {
  if (!record.model || !records.includes(record)) return;
  if (!examiner) startExaminer();
  const id = newId();
  asked.set(id, record);
  examiner.postMessage({ id, file: record.file, examine: true });
}

// Clear list lets go of the files the examiner has yet to read.
watch((record, what) => {
  if (what !== "cleared" || !examiner) return;
  examiner.terminate();
  examiner = null;
  asked.clear();
});
