// The ways files reach the list: the file picker, the folder picker and the
// drop zone. A folder, picked or dropped, gives every .smd in it and below,
// each with its path relative to that folder, so that the zip and "Save to
// folder..." can put it back where a .qc file looks for it.
export const isSmd = (name) => /\.smd$/i.test(name);

// The files of a picked folder: their paths below the folder itself.
export function pickedFolder(files) {
  return [...files].filter((file) => isSmd(file.name)).map((file) => {
    const path = file.webkitRelativePath || file.name;
    return { file, path: path.slice(path.indexOf("/") + 1) };
  });
}

// Every file below a dropped folder's entry, with its path below that folder.
export async function filesBelow(directory, prefix, found) {
  const reader = directory.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) return;
    for (const entry of batch) {
      const path = `${prefix}${entry.name}`;
      if (entry.isDirectory) {
        await filesBelow(entry, `${path}/`, found);
      } else if (isSmd(entry.name)) {
        found.push({ file: await new Promise((resolve, reject) => entry.file(resolve, reject)), path });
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
      await filesBelow(entry, "", found);
    } else if (files[i]) {
      const handle = await handles[i]?.catch(() => null);
      found.push({ file: files[i], path: files[i].name, handle: handle?.kind === "file" ? handle : null });
    }
  }
  return found;
}

// addFiles([{file, path, handle}]) hears every file picked or dropped.
export function watchPickers(addFiles) {
  const files = document.getElementById("files");
  const folder = document.getElementById("folder");
  const drop = document.getElementById("drop");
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
