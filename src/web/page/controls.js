// The batch's controls: Convert, Cancel, Download all, Save to folder...,
// Clear list, the zip's progress bar and the status line, which says what a
// run is doing or, between runs, the batch's totals. Each control is on
// while it has something to do; they follow the batch (state.js).
import { batch, records, results, staleResults, watch } from "./state.js";
import { summaryText } from "./reports.js";
import { chosenTarget } from "./target.js";

const byId = (id) => document.getElementById(id);
export const controls = {
  convert: byId("convert"),
  cancel: byId("cancel"),
  downloadAll: byId("download-all"),
  saveFolder: byId("save-folder"),
  clear: byId("clear"),
  zipProgress: byId("zip-progress"),
  batchProgress: byId("batch-progress"),
  status: byId("status"),
};

// The buttons, at once; the status line once the change at hand is whole
// (listing a folder is many changes in one go).
function update() {
  const busy = batch.running;
  const zipping = batch.zipping || batch.saving;
  // While a result no longer fits the target, the folder is not whole.
  const output = results().length > 0 && !staleResults();
  const toConvert = records.some((r) => r.status === "waiting" || r.status === "cancelled");
  controls.convert.disabled = busy || zipping || !toConvert;
  controls.cancel.disabled = !busy && !batch.zipping;
  controls.downloadAll.disabled = busy || zipping || !output;
  controls.saveFolder.disabled = busy || zipping || !output;
  controls.clear.disabled = busy || zipping || records.length === 0;
  if (!statusDue) {
    statusDue = true;
    const version = statusVersion;
    queueMicrotask(() => {
      statusDue = false;
      if (version === statusVersion) showStatus();
    });
  }
}

let statusDue = false;
// What say wrote stays: an update of the status line asked for before it
// does not overwrite it.
let statusVersion = 0;

function showStatus() {
  const busy = batch.running;
  if (busy) {
    const converting = records.filter((r) => r.status === "converting").map((r) => r.path);
    const left = records.filter((r) => r.status === "waiting" && r.queued).length;
    controls.status.textContent = converting.length > 0 ? `Converting ${converting.join(", ")}; ${left} more waiting.`
      : `${left} waiting.`;
  } else if (!batch.zipping && !batch.saving) {
    controls.status.textContent = records.length > 0 ? summaryText(records, chosenTarget()) : "";
  }
}

// The batch's progress bar, over the bytes of the files a run takes: a
// fraction from 0 to 1, or null to hide it.
export function showBatchProgress(fraction) {
  controls.batchProgress.hidden = fraction === null;
  if (fraction !== null) controls.batchProgress.value = fraction;
}

// The summary follows the target.
export function showSummary() {
  update();
}

// Says text on the status line, until the batch next changes.
export function say(text) {
  ++statusVersion;
  controls.status.textContent = text;
}

// When a run ends, the Cancel button that had the focus is off: the status
// line takes the focus, unless the user has moved it elsewhere.
export function focusSummary() {
  const active = document.activeElement;
  if (active === document.body || active === controls.cancel || active?.disabled || active?.hidden) {
    controls.status.focus();
  }
}

watch((record, what) => {
  if (what !== "progress") update();
});
update();
