// How a folder reaches the list (src/web/page/pickers.js), under Node.js: a
// dropped folder walked through stand-ins for the browser's
// FileSystemDirectoryEntry, which hands a folder's entries over in batches
// (of 100 in Chromium) until an empty one, and a picked folder's files:
// every file below the folder, whatever its name or letter case, with its
// path below the folder and the folder's name, in the order of the paths.
import { test } from "node:test";
import assert from "node:assert/strict";
import { droppedFiles, filesBelow, pickedFolder } from "../../src/web/page/pickers.js";

// A stand-in folder entry: tree maps names to a file's text or to a folder's
// tree; its reader hands the entries over batch at a time.
function folderEntry(name, tree, batch) {
  return {
    name,
    isDirectory: true,
    isFile: false,
    createReader() {
      const entries = Object.entries(tree).map(([child, content]) => (typeof content === "string"
        ? { name: child, isDirectory: false, isFile: true, file: (resolve) => resolve({ name: child, text: content }) }
        : folderEntry(child, content, batch)));
      let at = 0;
      return {
        readEntries(resolve) {
          const given = entries.slice(at, at + batch);
          at += given.length;
          setImmediate(() => resolve(given));
        },
      };
    },
  };
}

const many = (count, prefix) => Object.fromEntries(Array.from({ length: count }, (_, i) => [`${prefix}${i}.smd`, `${i}`]));

test("a dropped folder: every file below it, however many batches the browser hands it over in", async () => {
  const tree = {
    ...many(250, "part_"),
    "model.qc": "$body",
    "UPPER.SMD": "upper",
    textures: { "skin.bmp": "bmp", deep: many(101, "deep_") },
  };
  for (const batch of [1, 99, 100, 1000]) {
    const found = [];
    await filesBelow(folderEntry("soldier", tree, batch), "", found);
    assert.equal(found.length, 250 + 2 + 1 + 101, `batches of ${batch}`);
    const paths = new Set(found.map((f) => f.path));
    for (const path of ["part_0.smd", "part_249.smd", "model.qc", "UPPER.SMD", "textures/skin.bmp", "textures/deep/deep_100.smd"]) {
      assert.ok(paths.has(path), `batches of ${batch}: ${path}`);
    }
    assert.ok(found.every((f) => f.folder === "soldier"), "each file knows the folder it came from");
  }
});

test("a dropped folder beside a loose file: the folder's files in the order of their paths, the file as it is", async () => {
  const folder = folderEntry("arms", { "b.smd": "b", "A.SMD": "a", sub: { "c.smd": "c" } }, 2);
  const loose = { name: "loose.smd" };
  const items = [
    { kind: "file", webkitGetAsEntry: () => folder, getAsFile: () => null },
    { kind: "file", webkitGetAsEntry: () => ({ isDirectory: false }), getAsFile: () => loose },
    { kind: "string", webkitGetAsEntry: () => null, getAsFile: () => null },
  ];
  const found = await droppedFiles({ items });
  assert.deepEqual(found.map((f) => [f.path, f.folder ?? null]),
    [["A.SMD", "arms"], ["b.smd", "arms"], ["sub/c.smd", "arms"], ["loose.smd", null]]);
});

test("a picked folder: paths below the folder, its name kept apart, in the order of the paths", () => {
  const file = (path) => ({ name: path.slice(path.lastIndexOf("/") + 1), webkitRelativePath: path });
  const found = pickedFolder([file("soldier/meshes/b.SMD"), file("soldier/soldier.qc"), file("soldier/anims/idle.smd")]);
  assert.deepEqual(found.map((f) => [f.path, f.folder]),
    [["anims/idle.smd", "soldier"], ["meshes/b.SMD", "soldier"], ["soldier.qc", "soldier"]]);
});
