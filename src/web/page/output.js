// Where the ported folder goes, beside each file's own link: "Download all",
// one zip of every file of the batch (converted, kept and copied) packed by
// the zip worker with progress and Cancel, and "Save to folder...", which
// writes the same files under their paths into a folder the user picks,
// where the browser lets a page do that.
import { batch, delivered, results, setBatch } from "./state.js";
import { plural } from "./reports.js";
import { ask } from "./questions.js";
import { chosenTarget } from "./target.js";
import { zipNames } from "./zip_names.js";
import { answerRead } from "./reads.js";
import { startWorker } from "./workers.js";
import { controls, say } from "./controls.js";

let zipWorker = null;  // while the zip for "Download all" is packed

function endZip(message) {
  zipWorker.terminate();
  zipWorker = null;
  controls.zipProgress.hidden = true;
  setBatch({ zipping: false });
  if (message) say(message);
  // Cancel, which had the focus while packing, is off again.
  if (document.activeElement === controls.cancel || document.activeElement === document.body) controls.downloadAll.focus();
}

// Cancel while the zip is packed: no zip. Returns whether there was one.
export function cancelZip() {
  if (!zipWorker) return false;
  endZip("The zip was cancelled.");
  return true;
}

// The zip's name: the picked or dropped folder's, where every file came
// from one, and the target (soldier-source.zip); quorvel-source.zip else.
function zipName(records, target) {
  const folders = new Set(records.map((r) => r.folder));
  const [folder] = folders;
  const stem = folders.size === 1 && folder ? zipNames([folder])[0] : "quorvel";
  return `${stem}-${target}.zip`;
}

function downloadAll() {
  const records = results();
  if (records.length === 0 || zipWorker || batch.running) return;
  const names = zipNames(records.map((e) => e.path));
  const worker = startWorker("zip-worker");
  zipWorker = worker;
  const progress = controls.zipProgress;
  progress.value = 0;
  progress.hidden = false;
  setBatch({ zipping: true });
  say("Packing the zip\u2026");
  controls.cancel.focus();
  worker.onerror = (event) => {
    event.preventDefault();
    endZip("Could not make the zip.");
  };
  worker.onmessage = ({ data }) => {
    if (answerRead(worker, data)) return;
    if (data.type === "progress") {
      progress.value = data.total > 0 ? data.done / data.total : 1;
      return;
    }
    if (data.type !== "done") {
      endZip(data.message);
      return;
    }
    endZip(null);
    const url = URL.createObjectURL(data.blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = zipName(records, chosenTarget());
    document.body.append(link);
    link.click();
    link.remove();
    delivered(records);
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  };
  worker.postMessage({ entries: records.map((e, i) => ({ name: names[i], blob: e.blob })) });
}

// The folder a path goes in, below root: made where it is missing when
// create is set, else null where it is missing.
async function folderFor(root, parts, create) {
  let folder = root;
  for (const part of parts) {
    folder = await folder.getDirectoryHandle(part, { create }).catch((error) => {
      if (create) throw error;
      return null;
    });
    if (!folder) return null;
  }
  return folder;
}

// Whether an existing file is the one a record was made from: the same
// entry where the browser gave a handle for the input, else the same name,
// size and time of change.
async function isInputOf(existing, record) {
  if (record.handle) return existing.isSameEntry(record.handle);
  const file = await existing.getFile();
  return file.name === record.file.name && file.size === record.file.size && file.lastModified === record.file.lastModified;
}

// Where each record goes in root, by its name there: {name, folder parts,
// file name, whether a file is there, whether that file is its input}.
async function placesIn(root, records, names) {
  const places = [];
  for (const [i, record] of records.entries()) {
    const parts = names[i].split("/");
    const name = parts.pop();
    const place = { record, path: names[i], parts, name, exists: false, input: false, failed: false };
    try {
      const folder = await folderFor(root, parts, false);
      const existing = folder && await folder.getFileHandle(name).catch(() => null);
      place.exists = Boolean(existing);
      place.input = Boolean(existing) && await isInputOf(existing, record);
    } catch (error) {
      place.failed = true;
    }
    places.push(place);
  }
  return places;
}

async function saveToFolder() {
  const records = results();
  if (records.length === 0 || zipWorker || batch.running || batch.saving) return;
  // The batch holds still while the files are written: each file's blob is
  // the one it had when the save began.
  setBatch({ saving: true });
  let report = null;
  try {
    report = await save(records, records.map((r) => r.blob));
  } finally {
    setBatch({ saving: false });
  }
  if (report) say(report);
  controls.saveFolder.focus();
}

// Saves the records' blobs into a folder the user picks; resolves to what
// the status line says of it, or null when the user picked none.
async function save(records, blobs) {
  let root;
  try {
    root = await window.showDirectoryPicker({ id: "quorvel-save", mode: "readwrite" });
  } catch (error) {
    return null;  // the user closed the picker
  }
  say(`Saving to ${root.name}\u2026`);
  const places = await placesIn(root, records, zipNames(records.map((r) => r.path)));
  // One question for every file that exists there; inputs are never
  // written over, whatever the answer.
  const existing = places.filter((p) => p.exists && !p.input).length;
  let answer = "replace";
  if (existing > 0) {
    answer = await ask("save-question",
      `${plural(existing, "file exists", "files exist")} in that folder: Replace them, Skip them, or Cancel.`);
  }
  if (answer === "cancel") return `Nothing saved to ${root.name}.`;
  let saved = 0;
  const inputs = [];
  const skipped = [];
  const failed = [];
  for (const place of places) {
    if (place.input) {
      inputs.push(place.path);
      continue;
    }
    if (place.exists && answer === "skip") {
      skipped.push(place.path);
      continue;
    }
    try {
      if (place.failed) throw new Error("cannot look there");
      const folder = await folderFor(root, place.parts, true);
      const writable = await (await folder.getFileHandle(place.name, { create: true })).createWritable();
      await writable.write(blobs[records.indexOf(place.record)]);
      await writable.close();
      delivered([place.record]);
      ++saved;
    } catch (error) {
      failed.push(place.path);
    }
  }
  const report = [`Saved ${plural(saved, "file", "files")} to ${root.name}.`];
  if (inputs.length > 0) report.push(`Not written over the files they were made from: ${inputs.join(", ")}.`);
  if (skipped.length > 0) report.push(`Kept as they were: ${skipped.join(", ")}.`);
  if (failed.length > 0) report.push(`Could not write: ${failed.join(", ")}.`);
  return report.join(" ");
}

controls.downloadAll.addEventListener("click", downloadAll);
// Where the browser cannot write into a folder, the zip does that job.
controls.saveFolder.hidden = typeof window.showDirectoryPicker !== "function";
controls.saveFolder.addEventListener("click", saveToFolder);
