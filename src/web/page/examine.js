// The examiner: a conversion worker of its own that reads each model file as
// it is listed, with the conversion's own scan, and counts its vertex lines
// of each flavour over the whole file, so that the list says what each file
// is before anything converts. Other files are not examined: they are
// copied as they are.
import { examined, moveTo, newId, records, setProgress } from "./state.js";
import { answerRead } from "./reads.js";
import { startWorker } from "./workers.js";

let examiner = null;
let onExamined = () => {};

// fn(record) hears every record examined.
export function watchExamined(fn) {
  onExamined = fn;
}

export function examine(record) {
  if (!record.model) return;
  if (!examiner) {
    examiner = startWorker("convert-worker");
    examiner.onmessage = ({ data }) => {
      if (answerRead(examiner, data)) return;
      const found = records.find((r) => r.examineId === data.id);
      if (!found) return;
      if (data.type === "progress") {
        if (!found.flavour) setProgress(found, data.total > 0 ? data.done / data.total : 1);
      } else if (data.type === "flavour") {
        const { flavour, hl1Lines, sourceLines, tenNumberLines } = data;
        examined(found, { flavour, hl1Lines, sourceLines, tenNumberLines });
        onExamined(found);
      } else if (data.type === "failed" && found.status === "waiting") {
        moveTo(found, "failed", data.message);
        onExamined(found);
      }
    };
  }
  record.examineId = newId();
  examiner.postMessage({ id: record.examineId, file: record.file, examine: true });
}
