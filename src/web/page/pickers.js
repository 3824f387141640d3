// The ways files reach the list: the file picker, the folder picker and the
// drop zone. A folder, picked or dropped, gives every file in it and below
// (its models, its .qc, its textures), each with its path relative to that
// folder and the folder's name, so that the zip and "Save to folder..." can
// give the folder back whole, each file where the .qc looks for it.

// A folder's files in the order of their paths, whatever order the browser
// gave them in.
const byPath = (a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);

// The files of a picked folder: their paths below the folder itself.
export function pickedFolder(files) {
  return [...files].map((file) => {
    const path = file.webkitRelativePath || file.name;
    const slash = path.indexOf("/");
    return { file, path: path.slice(slash + 1), folder: slash > 0 ? path.slice(0, slash) : null };
  }).sort(byPath);
}

// Every file below a dropped folder's entry, with its path below that
// folder; the browser hands a folder's entries over in batches, until an
// empty one.
export async function filesBelow(directory, prefix, found, folder = directory.name) {
  const reader = directory.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) return;
    for (const entry of batch) {
      const path = `${prefix}${entry.name}`;
      if (entry.isDirectory) {
        await filesBelow(entry, `${path}/`, found, folder);
      } else {
        found.push({ file: await new Promise((resolve, reject) => entry.file(resolve, reject)), path, folder });
      }
    }
  }
}

// What was dropped: files as they are, folders opened. A dropped file keeps
// the browser's handle of it where there is one, so that "Save to folder..."
// can tell it from a file it would write.
export async function droppedFiles(transfer) {
  const items = [...transfer.items].filter((item) => item.kind === "file");
  // Both must be asked for while the drop event lasts.
  const entries = items.map((item) => item.webkitGetAsEntry?.() ?? null);
  const handles = items.map((item) => item.getAsFileSystemHandle?.() ?? null);
  const files = items.map((item) => item.getAsFile());
  const found = [];
  for (const [i, entry] of entries.entries()) {
    if (entry?.isDirectory) {
      const below = [];
      await filesBelow(entry, "", below);
      found.push(...below.sort(byPath));
    } else if (files[i]) {
      const handle = await handles[i]?.catch(() => null);
      found.push({ file: files[i], path: files[i].name, handle: handle?.kind === "file" ? handle : null });
    }
  }
  return found;
}

// addFiles([{file, path, folder, handle}]) hears every file picked or dropped.
export function watchPickers(addFiles) {
  const files = document.getElementById("files");
  const folder = document.getElementById("folder");
  const drop = document.getElementById("drop");
  document.getElementById("choose-files").addEventListener("click", () => files.click());
  document.getElementById("choose-folder").addEventListener("click", () => folder.click());
  files.addEventListener("change", () => {
    addFiles([...files.files].map((file) => ({ file })));
    files.value = "";
  });
  folder.addEventListener("change", () => {
    addFiles(pickedFolder(folder.files));
    folder.value = "";
  });
  drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    // A folder that cannot be walked is listed as the file the browser
    // gives for it, which then fails to be read.
    const plain = [...event.dataTransfer.files].map((file) => ({ file }));
    droppedFiles(event.dataTransfer).then(addFiles, () => addFiles(plain));
  });
  // A file dropped beside the zone would make the browser open it in place
  // of the page, and the list would be lost.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());
}
