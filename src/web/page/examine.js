// The examiner: a conversion worker of its own that finds the flavour of
// each file as it is listed, reading only as much of the file as that
// takes, so that the list says what each file is before anything converts.
import { examined, moveTo, newId, records } from "./state.js";
import { answerRead } from "./reads.js";
import { startWorker } from "./workers.js";

let examiner = null;

export function examine(record) {
  if (!examiner) {
    examiner = startWorker("convert-worker");
    examiner.onmessage = ({ data }) => {
      if (answerRead(examiner, data)) return;
      const found = records.find((r) => r.examineId === data.id);
      if (!found) return;
      if (data.type === "flavour") {
        examined(found, data.flavour, data.tenNumberLines);
      } else if (data.type === "failed" && found.status === "waiting" && !found.queued) {
        moveTo(found, "failed", data.message);
      }
    };
  }
  record.examineId = newId();
  examiner.postMessage({ id: record.examineId, file: record.file, examine: true });
}
