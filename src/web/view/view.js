// The view of one listed file: a dialog with its triangles in 3D, its name
// and counts, two colourings (by the bone each vertex follows once
// converted, and by the weight it loses) with their legend, and in words
// what the colours show. The mesh is read by a conversion worker of its
// own, with the converter's scans; the 3D scene (scene.js with three.js) is
// packed in the page until the first view starts it, and controls.js turns,
// zooms and points in it. The dialog's hooks: its
// one canvas, the radios name="colour" (values "bone" and "dropped"), and
// its data-state: "reading", "shown", "too-large", "failed" or "no-3d";
// data-frames counts the pictures drawn.
import { newId } from "../page/state.js";
import { flavourText, formatCount, formatWeight, plural } from "../page/reports.js";
import { startWorker } from "../page/workers.js";
import { boneLabel, colourMesh, cssColour, tallyMesh } from "./colours.js";

// The most triangles a view holds: three million vertices, for which the
// page, the worker and the graphics card's buffers together add about
// 300 MB to the browser's memory (as measured in Chromium).
const kMaxViewTriangles = 1000000;

let viewer = null;   // the worker that reads meshes
let framePending = false;
// What the view shows, which controls.js reads too: viewing is {record, id,
// mesh, tally} while the dialog is open; scene the 3D scene once started,
// false where it cannot be.
export const current = { viewing: null, scene: null };

const byId = (id) => document.getElementById(id);
export const view = {
  dialog: byId("view"),
  canvas: byId("view-canvas"),
  title: byId("view-title"),
  message: byId("view-message"),
  progress: byId("view-progress"),
  counts: byId("view-counts"),
  legend: byId("view-legend"),
  scale: byId("view-scale"),
  pointed: byId("view-pointed"),
  losses: byId("view-losses"),
  lossesNote: byId("view-losses-note"),
};

const kPointedHint = "Point at the model, or focus it and turn it with the keys, to see the bone of a vertex and the weight it loses.";

// Starts the 3D scene on the canvas, the first time a view opens: its
// script is kept in the page packed (gzip, then base64), so that the page
// loads as fast as without it, and is unpacked and run only then; the
// policy admits it by the hash of its text. The script hands its maker of
// scenes over as quorvelScene.makeScene, the one name it sets. Resolves to
// the scene, or to false where this browser cannot draw it (no WebGL).
let scenePromise = null;
function startScene() {
  scenePromise ??= (async () => {
    try {
      const packed = Uint8Array.from(atob(byId("view-3d").textContent), (c) => c.charCodeAt(0));
      const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
      const script = document.createElement("script");
      script.textContent = await new Response(unpacked).text();
      document.head.append(script);
      return globalThis.quorvelScene.makeScene(view.canvas);
    } catch (error) {
      return false;
    }
  })();
  return scenePromise;
}

function colouring() {
  return document.querySelector('input[name="colour"]:checked').value;
}

function setViewState(state, message = "") {
  view.dialog.dataset.state = state;
  view.message.textContent = message;
  view.message.hidden = message === "";
}

// Draws at the next frame, once however often it is asked for before then.
export function draw() {
  if (framePending || !current.scene) return;
  framePending = true;
  requestAnimationFrame(() => {
    framePending = false;
    if (!current.scene || !current.viewing?.mesh) return;
    fitCanvas();
    current.scene.render();
    view.dialog.dataset.frames = String(Number(view.dialog.dataset.frames ?? 0) + 1);
  });
}

let fitted = "";
function fitCanvas() {
  const { clientWidth: width, clientHeight: height } = view.canvas;
  const size = `${width}x${height}x${devicePixelRatio}`;
  if (size === fitted || width === 0 || height === 0) return;
  fitted = size;
  current.scene.resize(width, height, devicePixelRatio);
}

export function openView(record) {
  closeReading();
  current.viewing = { record, id: newId(), mesh: null, tally: null };
  view.title.textContent = `View of ${record.path}`;
  view.canvas.setAttribute("aria-label", `The model in ${record.path}, in 3D: drag, or use the arrow keys, to turn it; the wheel, a pinch, or + and -, to zoom; 0 to see it whole again.`);
  view.counts.replaceChildren();
  view.legend.replaceChildren();
  view.losses.replaceChildren();
  view.lossesNote.textContent = "";
  view.scale.hidden = true;
  view.pointed.textContent = "";
  view.progress.value = 0;
  view.progress.hidden = false;
  view.dialog.dataset.frames = "0";
  setViewState("reading", "Reading the model\u2026");
  if (!view.dialog.open) view.dialog.showModal();
  if (!viewer) {
    viewer = startWorker("convert-worker");
    viewer.onmessage = onViewerMessage;
    viewer.onerror = (event) => {
      event.preventDefault();
      if (current.viewing && !current.viewing.mesh) viewFailed("The converter stopped unexpectedly.");
      closeReading(true);
    };
  }
  viewer.postMessage({ id: current.viewing.id, file: record.file, view: kMaxViewTriangles });
}

// Ends the worker while it still reads a mesh no one will see (or always).
function closeReading(always = false) {
  if (viewer && (always || (current.viewing && !current.viewing.mesh && view.dialog.dataset.state === "reading"))) {
    viewer.terminate();
    viewer = null;
  }
}

function viewFailed(message) {
  view.progress.hidden = true;
  setViewState("failed", message);
}

function onViewerMessage({ data }) {
  if (!current.viewing || data.id !== current.viewing.id) return;
  if (data.type === "progress") {
    view.progress.value = data.total > 0 ? data.done / data.total : 1;
  } else if (data.type === "too-large") {
    view.progress.hidden = true;
    setViewState("too-large", `Too large to view: this file has more than ${formatCount(kMaxViewTriangles)} triangles ` +
      `(${formatCount(3 * kMaxViewTriangles)} vertices), the most that a view holds, so that the tab keeps ` +
      "within its memory. It converts all the same.");
    showFlavourOnly(current.viewing.record);
  } else if (data.type === "failed") {
    viewFailed(data.message);
  } else if (data.type === "mesh") {
    view.progress.hidden = true;
    showMesh(data);
  }
}

function showFlavourOnly(record) {
  const line = document.createElement("p");
  line.textContent = record.flavour ? flavourText(record.flavour, record.tenNumberLines) : "";
  view.counts.replaceChildren(line);
}

// What the counts of the mesh are, in sentences.
function countLines(mesh) {
  const lines = [flavourText(mesh.flavour, 0)];
  lines.push(`${plural(mesh.triangles, "triangle", "triangles")} from ${plural(mesh.vertexLines, "vertex line", "vertex lines")}.`);
  const loose = mesh.vertexLines - 3 * mesh.triangles;
  if (loose > 0) lines.push(`${plural(loose, "vertex line is", "vertex lines are")} not in a whole triangle and not drawn.`);
  if (mesh.flavour === "source") {
    lines.push(mesh.blended === 0
      ? "Every vertex is on one bone: converting to HL1 drops no weight."
      : `${plural(mesh.blended, "vertex has", "vertices have")} weight on more than one bone: converted to HL1, each ` +
        `keeps only its heaviest bone. The most weight one loses: ${formatWeight(mesh.dropped)}.`);
  } else {
    lines.push("Each vertex follows one bone: converting to Source drops nothing.");
  }
  return lines;
}

async function showMesh(mesh) {
  const shown = current.viewing;
  current.viewing.mesh = mesh;
  current.viewing.tally = tallyMesh(mesh);
  view.counts.replaceChildren(...countLines(mesh).map((text) => {
    const line = document.createElement("p");
    line.textContent = text;
    return line;
  }));
  const source = mesh.flavour === "source";
  const dropped = document.querySelector('input[name="colour"][value="dropped"]');
  dropped.disabled = !source;
  if (!source) document.querySelector('input[name="colour"][value="bone"]').checked = true;
  showLosses(current.viewing.tally, source);
  showLegend();
  view.pointed.textContent = kPointedHint;
  if (mesh.triangles === 0) {
    setViewState("shown", "No whole triangle to draw.");
    return;
  }
  const made = await startScene();
  // The dialog may have been closed meanwhile, or opened on another file.
  if (current.viewing !== shown) return;
  current.scene = made;
  if (!current.scene) {
    setViewState("no-3d", "This browser cannot draw the model here: WebGL is off or missing. The counts and bones are below.");
    return;
  }
  colourMesh(mesh, current.viewing.tally, colouring());
  fitted = "";
  fitCanvas();
  current.scene.show(mesh.blocks);
  setViewState("shown");
  draw();
}

// The bones whose vertices lose the most weight, in words.
function showLosses(tally, source) {
  view.losses.replaceChildren(...tally.losses.map((b) => {
    const item = document.createElement("li");
    item.textContent = `Bone ${boneLabel(b)}: ${plural(b.losing, "vertex loses", "vertices lose")} ` +
      `${formatWeight(b.lost)} in all, at most ${formatWeight(b.most)} of one vertex's weight.`;
    return item;
  }));
  view.lossesNote.textContent = !source ? "An HL1 file: no vertex has weight to lose."
    : tally.losses.length === 0 ? "No vertex loses weight." : "";
}

// The legend of the colouring shown: the bones with their colours and
// numbers, or the scale of the weight lost.
function showLegend() {
  const byBone = colouring() === "bone";
  view.scale.hidden = byBone;
  view.legend.replaceChildren(...current.viewing.tally.bones.map((b) => {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.className = "bone";
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = cssColour(b.colour);
    swatch.hidden = !byBone;
    button.append(swatch, `${boneLabel(b)}: ${plural(b.vertices, "vertex", "vertices")}`);
    button.setAttribute("aria-description", "Shows where its vertices are");
    const point = () => pointBone(b);
    button.addEventListener("mouseenter", point);
    button.addEventListener("focus", point);
    button.addEventListener("mouseleave", () => pointBone(null));
    button.addEventListener("blur", () => pointBone(null));
    item.append(button);
    return item;
  }));
}

// Shows where a bone's vertices are (the others dimmed) and says what they
// lose; with null, all again.
function pointBone(tally) {
  if (!current.viewing?.mesh) return;
  if (tally) {
    view.pointed.textContent = `Bone ${boneLabel(tally)}: ${plural(tally.vertices, "vertex", "vertices")}` +
      (tally.losing > 0 ? `, of which ${formatCount(tally.losing)} lose weight, at most ${formatWeight(tally.most)}.` : ", none losing weight.");
  } else {
    view.pointed.textContent = kPointedHint;
  }
  if (!current.scene || current.viewing.mesh.triangles === 0) return;
  colourMesh(current.viewing.mesh, current.viewing.tally, colouring(), tally ? tally.bone : null);
  current.scene.recolour(current.viewing.mesh.blocks);
  draw();
}

// Says which bone the vertex at (x, y) of the canvas (-1 to 1) follows and
// what it loses.
export function pointAt(x, y) {
  if (!current.scene || !current.viewing?.mesh || current.viewing.mesh.triangles === 0) return;
  const found = current.scene.pick(x, y);
  if (!found) {
    view.pointed.textContent = kPointedHint;
    return;
  }
  const block = current.viewing.mesh.blocks[found.block];
  const bone = block.bones[found.vertex];
  const tally = current.viewing.tally.bones.find((b) => b.bone === bone);
  const w = block.dropped[found.vertex];
  view.pointed.textContent = `This vertex follows bone ${boneLabel(tally)}` + (current.viewing.mesh.flavour !== "source" ? "."
    : w > 0 ? ` and loses ${formatWeight(w)} of its weight in HL1.` : " and loses no weight in HL1.");
}

for (const radio of document.querySelectorAll('input[name="colour"]')) {
  radio.addEventListener("change", () => {
    if (!current.viewing?.mesh) return;
    showLegend();
    if (!current.scene || current.viewing.mesh.triangles === 0) return;
    colourMesh(current.viewing.mesh, current.viewing.tally, colouring());
    current.scene.recolour(current.viewing.mesh.blocks);
    draw();
  });
}

new ResizeObserver(() => draw()).observe(view.canvas);

byId("view-close").addEventListener("click", () => view.dialog.close());
view.dialog.addEventListener("close", () => {
  closeReading();
  current.viewing = null;
  // The triangles are let go of, here and on the graphics card.
  if (current.scene) current.scene.clear();
});
