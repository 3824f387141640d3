// Where results go beside their own links: "Download all", one zip packed
// by the zip worker with progress and Cancel, and "Save to folder...", which
// writes each result under its path into a folder the user picks, where the
// browser lets a page do that.
import { batch, finishedRecords, setBatch } from "./state.js";
import { plural } from "./reports.js";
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

function downloadAll() {
  const records = finishedRecords();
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
    link.download = "quorvel-converted.zip";
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  };
  worker.postMessage({ entries: records.map((e, i) => ({ name: names[i], blob: e.blob })) });
}

// The folder a path goes in, below root, made where it is missing.
async function folderFor(root, parts) {
  let folder = root;
  for (const part of parts) folder = await folder.getDirectoryHandle(part, { create: true });
  return folder;
}

// Whether an existing file is the one a record was converted from: the same
// entry where the browser gave a handle for the input, else the same name,
// size and time of change.
async function isInputOf(existing, record) {
  if (record.handle) return existing.isSameEntry(record.handle);
  const file = await existing.getFile();
  return file.name === record.file.name && file.size === record.file.size && file.lastModified === record.file.lastModified;
}

async function saveToFolder() {
  const records = finishedRecords();
  if (records.length === 0 || zipWorker || batch.running) return;
  let root;
  try {
    root = await window.showDirectoryPicker({ id: "quorvel-save", mode: "readwrite" });
  } catch (error) {
    return;  // the user closed the picker
  }
  say(`Saving to ${root.name}\u2026`);
  const names = zipNames(records.map((e) => e.path));
  let saved = 0;
  const kept = [];
  const inputs = [];
  const failed = [];
  for (const [i, record] of records.entries()) {
    const parts = names[i].split("/");
    const name = parts.pop();
    try {
      const folder = await folderFor(root, parts);
      const existing = await folder.getFileHandle(name).catch(() => null);
      if (existing && await isInputOf(existing, record)) {
        inputs.push(names[i]);
        continue;
      }
      if (existing && !window.confirm(`${names[i]} exists in that folder. Replace it?`)) {
        kept.push(names[i]);
        continue;
      }
      const writable = await (existing ?? await folder.getFileHandle(name, { create: true })).createWritable();
      await writable.write(record.blob);
      await writable.close();
      ++saved;
    } catch (error) {
      failed.push(names[i]);
    }
  }
  const report = [`Saved ${plural(saved, "file", "files")} to ${root.name}.`];
  if (inputs.length > 0) report.push(`Not written over the file it was converted from: ${inputs.join(", ")}.`);
  if (kept.length > 0) report.push(`Kept as they were: ${kept.join(", ")}.`);
  if (failed.length > 0) report.push(`Could not write: ${failed.join(", ")}.`);
  say(report.join(" "));
  controls.saveFolder.focus();
}

controls.downloadAll.addEventListener("click", downloadAll);
// Where the browser cannot write into a folder, the zip does that job.
controls.saveFolder.hidden = typeof window.showDirectoryPicker !== "function";
controls.saveFolder.addEventListener("click", saveToFolder);
