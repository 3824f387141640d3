// The page's entry: files picked or dropped are listed (state.js, list.js)
// and the models examined (examine.js); the target (target.js) says which
// engine they go to; Convert runs them (run.js); the ported folder goes out
// through each file's own link, "Download all" and "Save to folder..."
// (output.js); View shows a model (view/). Nothing leaves the page: files
// are read in its workers, or by the page for them, and results are offered
// as blob: links made here.
import { batch, clear, listFile, records, remove } from "./state.js";
import { focusAfter, onItemAction, showPlans } from "./list.js";
import { examine, watchExamined } from "./examine.js";
import { convertBatch, joinRun, resume, retarget, retry, stop } from "./run.js";
import { controls, showSummary } from "./controls.js";
import { cancelZip } from "./output.js";
import { watchPickers } from "./pickers.js";
import { chooseTarget, explainTarget, watchTarget } from "./target.js";
import { ask } from "./questions.js";
import { isModel, plural } from "./reports.js";
import { openView } from "../view/view.js";
import { watchViewControls } from "../view/controls.js";

// Lists files: [{file, path, folder, handle}], path relative to a picked or
// dropped folder, handle where the browser gave one.
function addFiles(found) {
  for (const file of found) {
    const record = listFile(file);
    joinRun(record);
    examine(record);
  }
}

// Once every listed model has been examined: where all are of one flavour,
// the target is the other engine, whatever was chosen before; where both
// flavours are there, the choice stays as it is. Not while a run goes on: a
// run goes to one target.
function chooseTargetByModels() {
  if (batch.running || records.some((r) => r.model && !r.flavour && r.status === "waiting")) return;
  const flavours = new Set(records.filter((r) => isModel(r.flavour)).map((r) => r.flavour));
  if (flavours.size === 1 && flavours.has("hl1")) chooseTarget("source", "HL1 models: ported to Source.");
  else if (flavours.size === 1 && flavours.has("source")) chooseTarget("hl1", "Source models: ported to HL1.");
  else if (flavours.size > 0) explainTarget("HL1 and Source models: the target is yours to choose.");
}

watchExamined((record) => {
  chooseTargetByModels();
  resume(record);
});

watchTarget((target) => {
  retarget(target);
  showPlans();
  showSummary();
});

onItemAction((record, action) => {
  if (action === "view") {
    openView(record);
  } else if (action === "remove") {
    const next = focusAfter(record);
    remove(record);
    next.focus();
  } else {
    retry(record);
  }
});

// Clear list asks first where results would be lost that were neither
// downloaded nor saved.
async function clearList() {
  const unsaved = records.filter((r) => r.blob !== null && !r.delivered).length;
  if (unsaved > 0) {
    const answer = await ask("clear-question",
      `${plural(unsaved, "result was", "results were")} neither downloaded nor saved. Clear the list all the same?`);
    if (answer !== "clear") {
      controls.clear.focus();
      return;
    }
  }
  clear();
  document.getElementById("choose-files").focus();
}

controls.convert.addEventListener("click", () => {
  convertBatch();
  // Convert is off while the run goes on; Cancel, on now, takes the focus.
  if (document.activeElement === controls.convert && !controls.cancel.disabled) controls.cancel.focus();
});
controls.cancel.addEventListener("click", () => cancelZip() || stop("Cancelled"));
controls.clear.addEventListener("click", clearList);
watchPickers(addFiles);
watchViewControls();
