// The batch: one record a listed file, and the moves of a record between its
// states, in one place. The list, the run, the output and the view read and
// change a file's state here; what shows it (the list, the controls) hears
// of every change through watch.
//
// A record: {id, file, path (below a picked or dropped folder, or the file's
// name), folder (the name of that folder, or null), handle (the browser's
// handle of the input, where it gave one), model (an .smd file, which is
// examined and may be converted; every other file is copied), flavour (null
// until examined: "hl1", "source", "mixed", "none", "neither", "empty" or
// "not-text"), hl1Lines, sourceLines and tenNumberLines (counted over the
// whole file), status, text (what its status says), queued (a run is to
// take it), again (why it was queued again after a change of target, or
// null: its result, kept till a run takes it, no longer fits the target;
// previous holds {status, text} of that result), and once it has a result:
// blob (what goes out: the converted output, or the input itself),
// target (the engine it was ported to), counts of its pass {direction,
// rewritten, blended, dropped}, seconds (how long the conversion took),
// delivered (downloaded or saved since)}; progress (0 to 1) while it is
// examined or converted.
//
// Its status, and the moves between them:
//   waiting     listed, or queued again
//   converting  its conversion runs
//   converted   converted toward the target: its output is offered
//   kept        a model already of the target's flavour: offered as it is
//   copied      not a model, or nothing in it to convert: offered as it is
//   failed      could not be examined, read or converted
//   cancelled   stopped by Cancel, or by a converter that stopped
export const kOutcomes = ["converted", "kept", "copied", "failed", "cancelled"];
const kMoves = {
  // To converted or kept again: a change of target undone.
  waiting: ["waiting", "converting", "converted", "kept", "copied", "failed", "cancelled"],
  converting: ["converted", "failed", "cancelled"],
  converted: ["waiting"],
  kept: ["waiting"],
  copied: ["waiting"],
  failed: ["waiting"],
  cancelled: ["waiting"],
};

export const records = [];
// The batch as a whole: whether a run goes on, whether the zip of
// "Download all" is being packed, and whether "Save to folder..." writes.
export const batch = { running: false, zipping: false, saving: false };

const watchers = [];
let nextId = 1;

// Ids for records and for requests to the workers, never the same twice.
export const newId = () => nextId++;

// fn(record, what) hears every change: what is "listed", "flavour",
// "status", "result", "progress", "removed", "cleared" (record null) or
// "batch" (record null).
export function watch(fn) {
  watchers.push(fn);
}

function tell(record, what) {
  for (const fn of watchers) fn(record, what);
}

const isSmd = (name) => /\.smd$/i.test(name);
// The records whose result goes out: converted, kept or copied.
export const results = () => records.filter((r) => r.blob !== null);
// Whether some result no longer fits the target: queued again, not yet
// converted the new way.
export const staleResults = () => records.some((r) => r.blob !== null && r.status === "waiting");

// Lists a file: {file, path, folder, handle}.
export function listFile({ file, path, folder, handle }) {
  const record = {
    id: newId(), file, path: path ?? file.name, folder: folder ?? null, handle: handle ?? null,
    model: isSmd(path ?? file.name), flavour: null, hl1Lines: 0, sourceLines: 0, tenNumberLines: 0,
    status: "waiting", text: "", queued: false, again: null, previous: null, blob: null, target: null, counts: null,
    seconds: null, delivered: false, progress: 0,
  };
  records.push(record);
  tell(record, "listed");
  return record;
}

// The record has been examined: {flavour, hl1Lines, sourceLines, tenNumberLines}.
export function examined(record, found) {
  Object.assign(record, found);
  record.progress = 0;
  tell(record, "flavour");
}

// Moves the record to status, whose words are text; a move that the table
// does not allow is a fault of the page.
export function moveTo(record, status, text) {
  if (!kMoves[record.status].includes(status)) throw new Error(`${record.path}: no move from ${record.status} to ${status}`);
  record.status = status;
  record.text = text;
  // A run that takes a file again lets go of the result it had.
  if (status === "converting") dropResult(record);
  if (status !== "converting") record.progress = status === "converted" || status === "kept" || status === "copied" ? 1 : 0;
  if (status !== "waiting") record.queued = false;
  tell(record, "status");
}

// Queues the record for the next run; again says why it was queued again
// (null for the first time). Its result, if any, is let go of; or after a
// change of target, where again is given, kept till a run takes it.
export function queue(record, again = null) {
  if (again !== null && record.blob !== null && record.previous === null) {
    record.previous = { status: record.status, text: record.text };
  }
  record.again = again;
  record.queued = true;
  moveTo(record, "waiting", "");
  if (again === null) dropResult(record);
}

// A change of target undone: a result queued again fits the target once
// more, and is offered as it was.
export function unqueue(record) {
  const { status, text } = record.previous;
  Object.assign(record, { again: null, previous: null, queued: false });
  moveTo(record, status, text);
}

// How much of the record's input has been read, from 0 to 1.
export function setProgress(record, fraction) {
  record.progress = fraction;
  tell(record, "progress");
}

// The record's result toward target: outcome "converted", "kept" or
// "copied", blob what goes out, with counts and seconds for a conversion.
export function finish(record, outcome, blob, { target, text, counts = null, seconds = null }) {
  Object.assign(record, { blob, target, counts, seconds, delivered: false, again: null, previous: null });
  tell(record, "result");
  moveTo(record, outcome, text);
}

// The results given to the user whole: downloaded or saved.
export function delivered(given) {
  for (const record of given) record.delivered = true;
}

function dropResult(record) {
  record.previous = null;
  if (record.blob === null) return;
  record.blob = null;
  record.counts = null;
  tell(record, "result");
}

// A record that goes lets go of its result with it.
export function remove(record) {
  if (record.status === "converting") return;
  records.splice(records.indexOf(record), 1);
  record.blob = null;
  tell(record, "removed");
}

export function clear() {
  if (batch.running) return;
  for (const record of records) record.blob = null;
  records.length = 0;
  tell(null, "cleared");
}

// The batch's own state: whether a run goes on, whether the zip is being
// packed, whether files are being saved.
export function setBatch(changes) {
  Object.assign(batch, changes);
  tell(null, "batch");
}
