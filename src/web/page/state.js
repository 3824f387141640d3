// The batch: one record a listed file, and the moves of a record between its
// states, in one place. The list, the run, the output and the view read and
// change a file's state here; what shows it (the list, the controls) hears
// of every change through watch.
//
// A record: {id, file, path (below a picked or dropped folder, or the file's
// name), handle (the browser's handle of the input, where it gave one),
// flavour (null until examined: "hl1", "source", "none" or "neither"),
// tenNumberLines, status, text (what its status says), queued (the
// direction it was queued with: "auto", "-hl" or "-source"; null until
// queued), direction and counts of its last pass, blob (its output),
// progress (0 to 1), seconds (how long its conversion took)}.
//
// Its status, and the moves between them:
//   waiting     listed, or queued again; examined once its flavour is known
//   converting  its conversion runs
//   done        converted: its output is offered
//   unchanged   a pass that rewrote nothing: offered, marked so
//   skipped     left as it is: nothing in it to rewrite by its flavour
//   failed      could not be examined or converted
//   cancelled   stopped by Cancel, or by a converter that stopped

const kMoves = {
  waiting: ["waiting", "converting", "skipped", "failed", "cancelled"],
  converting: ["done", "unchanged", "skipped", "failed", "cancelled"],
  done: ["waiting"],
  unchanged: ["waiting"],
  skipped: ["waiting"],
  failed: ["waiting"],
  cancelled: ["waiting"],
};

export const records = [];
// The batch as a whole: the record being converted, and whether the zip of
// "Download all" is being packed.
export const batch = { running: null, zipping: false };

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

export const byId = (id) => records.find((r) => r.id === id);
export const finishedRecords = () => records.filter((r) => r.status === "done" || r.status === "unchanged");

// Lists a file: {file, path, handle}.
export function listFile({ file, path, handle }) {
  const record = {
    id: newId(), file, path: path ?? file.name, handle: handle ?? null, flavour: null, tenNumberLines: 0,
    status: "waiting", text: "Waiting to be converted", queued: null, direction: null, counts: null, blob: null,
    progress: 0, seconds: null,
  };
  records.push(record);
  tell(record, "listed");
  return record;
}

// The record has been examined: its flavour is known.
export function examined(record, flavour, tenNumberLines) {
  record.flavour = flavour;
  record.tenNumberLines = tenNumberLines;
  tell(record, "flavour");
}

// Moves the record to status, whose words are text; a move that the table
// does not allow is a fault of the page.
export function moveTo(record, status, text) {
  if (!kMoves[record.status].includes(status)) throw new Error(`${record.path}: no move from ${record.status} to ${status}`);
  record.status = status;
  record.text = text;
  if (status !== "done" && status !== "unchanged") record.progress = 0;
  tell(record, "status");
}

// Queues the record again in direction: its output, if any, is let go of.
export function queue(record, direction, text = "Waiting to be converted") {
  dropResult(record);
  record.queued = direction;
  moveTo(record, "waiting", text);
}

// How much of the record's input its pass has read, from 0 to 1.
export function setProgress(record, fraction) {
  record.progress = fraction;
  tell(record, "progress");
}

// The output of a whole pass, with its counts {direction, rewritten,
// blended, dropped}: done, or unchanged when it rewrote nothing.
export function finish(record, blob, counts, text, seconds) {
  record.blob = blob;
  record.counts = counts;
  record.direction = counts.direction;
  record.seconds = seconds;
  tell(record, "result");
  record.progress = 1;
  moveTo(record, counts.rewritten === 0 ? "unchanged" : "done", text);
}

function dropResult(record) {
  if (record.blob === null) return;
  record.blob = null;
  tell(record, "result");
}

export function remove(record) {
  if (record === batch.running) return;
  dropResult(record);
  records.splice(records.indexOf(record), 1);
  tell(record, "removed");
}

export function clear() {
  if (batch.running) return;
  for (const record of records) dropResult(record);
  records.length = 0;
  tell(null, "cleared");
}

// The batch's own state: the record being converted (or null), whether the
// zip is being packed.
export function setBatch(changes) {
  Object.assign(batch, changes);
  tell(null, "batch");
}
