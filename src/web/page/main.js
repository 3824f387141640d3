// The page's entry: files picked or dropped are listed (state.js, list.js)
// and examined (examine.js); Convert runs them (run.js); their results go
// out through their own links, "Download all" and "Save to folder..."
// (output.js); View shows a file's model (view/). Nothing leaves the page:
// files are read in its workers, or by the page for them, and results are
// offered as blob: links made here.
import { clear, listFile, remove } from "./state.js";
import { onItemAction } from "./list.js";
import { examine } from "./examine.js";
import { convertAgain, convertBatch, joinRun, stop } from "./run.js";
import { controls } from "./controls.js";
import { cancelZip } from "./output.js";
import { watchPickers } from "./pickers.js";
import { openView } from "../view/view.js";
import { watchViewControls } from "../view/controls.js";

// Lists files: [{file, path, handle}], path relative to a picked or dropped
// folder, handle where the browser gave one.
function addFiles(found) {
  for (const file of found) {
    const record = listFile(file);
    joinRun(record);
    examine(record);
  }
}

onItemAction((record, action) => {
  if (action === "view") openView(record);
  else if (action === "remove") remove(record);
  else convertAgain(record, action);
});

controls.convert.addEventListener("click", () => {
  convertBatch();
  // Convert is off while the run goes on; Cancel, on now, takes the focus.
  if (document.activeElement === controls.convert) controls.cancel.focus();
});
controls.cancel.addEventListener("click", () => cancelZip() || stop("Cancelled"));
controls.clear.addEventListener("click", clear);
watchPickers(addFiles);
watchViewControls();
