// The view of one listed file: a dialog with its triangles in 3D, its name
// and counts, two colourings (by the bone each vertex follows once
// converted, and by the weight it loses) with their legend, and in words
// what the colours show. The mesh is read by a conversion worker of its
// own, with the converter's scans, which reads the file as the conversion
// does in each browser (or asks the page to read it, reads.js); the 3D scene
// (scene.js with three.js) is packed in the page until the first view
// starts it where the browser has WebGL, and controls.js turns, zooms, pans
// and points in it. The dialog's hooks: its one canvas, whose data-camera is
// the point looked at and the camera's distance from it ("x,y,z,d"); the
// radios name="colour" (values "bone" and "dropped"); #view-pointed, what is
// said of the vertex pointed at, each of its links an element with
// data-bone and data-weight; and its data-state: "reading", "shown",
// "too-large", "failed" or "no-3d"; data-frames counts the pictures drawn.
import { newId } from "../page/state.js";
import { flavourText, formatCount, formatWeight, plural } from "../page/reports.js";
import { answerRead } from "../page/reads.js";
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
  colours: byId("view-colours"),
};

const kPointedHint = "Point at the model, or focus it and use the keys, to see the bones of a vertex and their weights.";
// The most links of a vertex that the worker hands over (kMaxVertexLinks).
const kMaxVertexLinks = 16;

// A weight or a share of one for a modeller: two decimals.
const share = (w) => w.toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

// Whether this browser can draw with WebGL 2, which three.js needs: asked
// of a canvas of its own, let go of at once, so that where it cannot the
// scene is never started (and three.js never reports its failure).
function webglAvailable() {
  try {
    const context = document.createElement("canvas").getContext("webgl2");
    if (!context) return false;
    context.getExtension("WEBGL_lose_context")?.loseContext();
    return true;
  } catch (error) {
    return false;
  }
}

// Starts the 3D scene on the canvas, the first time a view opens: its
// script is kept in the page packed (gzip, then base64), so that the page
// loads as fast as without it, and is unpacked and run only then; the
// policy admits it by the hash of its text. The script hands its maker of
// scenes over as quorvelScene.makeScene, the one name it sets. Resolves to
// the scene, or to false where this browser cannot draw it (no WebGL).
let scenePromise = null;
function startScene() {
  scenePromise ??= (async () => {
    if (!webglAvailable()) return false;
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
    const { target, distance } = current.scene.camera();
    view.canvas.dataset.camera = [...target, distance].map((n) => Number(n.toPrecision(7))).join(",");
    const frames = Number(view.dialog.dataset.frames ?? 0) + 1;
    view.dialog.dataset.frames = String(frames);
    // The spatial index for pointing is made once the first picture is up,
    // so that it does not hold that picture back.
    if (frames === 1) setTimeout(() => current.scene?.prepare(), 0);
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
  view.canvas.setAttribute("aria-label", `The model in ${record.path}, in 3D: drag, or use the arrow keys, to turn it; ` +
    "the wheel, a pinch, or + and -, to zoom toward the pointer or the crosshair; right drag, Shift and drag, two " +
    "fingers, or Shift and the arrow keys, to pan; double-click, or Enter, to centre on a point; 0 to see it whole again.");
  delete view.canvas.dataset.camera;
  view.counts.replaceChildren();
  view.legend.replaceChildren();
  view.losses.replaceChildren();
  view.lossesNote.textContent = "";
  view.scale.hidden = true;
  view.colours.hidden = true;
  view.pointed.textContent = "";
  view.progress.value = 0;
  view.progress.hidden = false;
  view.dialog.dataset.frames = "0";
  setViewState("reading", "Reading the model\u2026");
  if (!view.dialog.open) view.dialog.showModal();
  if (!viewer) {
    viewer = startWorker("convert-worker");
    // Where the browser lets no worker read a file, the page reads it.
    viewer.onmessage = (event) => answerRead(event.target, event.data) || onViewerMessage(event);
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
  line.textContent = record.flavour ? flavourText(record) : "";
  view.counts.replaceChildren(line);
}

// What the counts of the mesh are, in sentences.
function countLines(mesh) {
  const tenNumbers = mesh.flavour === "neither";
  const lines = [flavourText({
    flavour: mesh.flavour, tenNumberLines: mesh.tenNumberLines,
    hl1Lines: mesh.flavour === "hl1" ? mesh.vertexLines : 0, sourceLines: mesh.flavour === "source" ? mesh.vertexLines : 0,
  })];
  const lineCount = tenNumbers ? mesh.tenNumberLines : mesh.vertexLines;
  lines.push(`${plural(mesh.triangles, "triangle", "triangles")} from ${plural(lineCount, "vertex line", "vertex lines")}.`);
  const loose = lineCount - 3 * mesh.triangles;
  if (loose > 0) lines.push(`${plural(loose, "vertex line is", "vertex lines are")} not in a whole triangle and not drawn.`);
  // A file of both flavours is drawn from the vertex lines of the flavour
  // its first one has; the list counts both.
  const { record } = current.viewing;
  if (record.flavour === "mixed") {
    const other = mesh.flavour === "hl1" ? ["Source", record.sourceLines] : ["HL1", record.hl1Lines];
    lines.push(`A mixed file: only its ${mesh.flavour === "hl1" ? "HL1" : "Source"} vertex lines are drawn, ` +
      `not its ${plural(other[1], `${other[0]} vertex line`, `${other[0]} vertex lines`)}.`);
  }
  if (tenNumbers) {
    lines.push("Its vertices carry no weights: each is drawn on its parent bone. No conversion rewrites these lines.");
  } else if (mesh.flavour === "source") {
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
  // A Source file opens coloured by the weight it drops, any other by bone.
  const source = mesh.flavour === "source";
  const dropped = document.querySelector('input[name="colour"][value="dropped"]');
  dropped.disabled = !source;
  document.querySelector(`input[name="colour"][value="${source ? "dropped" : "bone"}"]`).checked = true;
  showLosses(current.viewing.tally, mesh.flavour);
  if (mesh.triangles === 0) {
    showPanel(false);
    setViewState("shown", "No whole triangle to draw.");
    return;
  }
  const made = await startScene();
  // The dialog may have been closed meanwhile, or opened on another file.
  if (current.viewing !== shown) return;
  current.scene = made;
  showPanel(Boolean(made));
  if (!current.scene) {
    setViewState("no-3d", "This browser cannot draw the model here: WebGL is off or missing. The counts and bones are beside it.");
    return;
  }
  colourMesh(mesh, current.viewing.tally, colouring());
  fitted = "";
  fitCanvas();
  current.scene.show(mesh.blocks);
  setViewState("shown");
  draw();
}

// The side panel offers what works: with a picture, its colourings, their
// legend and what is pointed at; without, the counts, the bones and the
// losses in words.
function showPanel(drawn) {
  view.colours.hidden = !drawn;
  view.pointed.textContent = drawn ? kPointedHint : "";
  showLegend(drawn);
}

// The bones whose vertices lose the most weight, in words.
function showLosses(tally, flavour) {
  view.losses.replaceChildren(...tally.losses.map((b) => {
    const item = document.createElement("li");
    item.textContent = `Bone ${boneLabel(b)}: ${plural(b.losing, "vertex loses", "vertices lose")} weight, ` +
      `${share(b.lost / b.losing)} on average, at most ${share(b.most)}.`;
    return item;
  }));
  view.lossesNote.textContent = flavour === "hl1" ? "An HL1 file: no vertex has weight to lose."
    : flavour !== "source" ? "No vertex carries weights to lose."
    : tally.losses.length === 0 ? "No vertex loses weight." : "";
}

// The legend of the colouring shown: the bones with their colours and
// numbers, or the scale of the weight lost; without a picture, the bones
// alone.
function showLegend(drawn = Boolean(current.scene)) {
  const byBone = colouring() === "bone";
  view.scale.hidden = !drawn || byBone;
  view.legend.replaceChildren(...current.viewing.tally.bones.map((b) => {
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.className = "bone";
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = cssColour(b.colour);
    swatch.hidden = !drawn || !byBone;
    button.append(swatch, `${boneLabel(b)}: ${plural(b.vertices, "vertex", "vertices")}`);
    button.setAttribute("aria-description", drawn ? "Shows where its vertices are" : "Says what its vertices lose");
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
  const drawn = Boolean(current.scene) && current.viewing.mesh.triangles > 0;
  if (tally) {
    view.pointed.textContent = `Bone ${boneLabel(tally)}: ${plural(tally.vertices, "vertex", "vertices")}` +
      (tally.losing > 0 ? `, of which ${formatCount(tally.losing)} lose weight, at most ${share(tally.most)}.` : ", none losing weight.");
  } else {
    view.pointed.textContent = drawn ? kPointedHint : "";
  }
  if (!drawn) return;
  colourMesh(current.viewing.mesh, current.viewing.tally, colouring(), tally ? tally.bone : null);
  current.scene.recolour(current.viewing.mesh.blocks);
  draw();
}

// Says what the vertex at (x, y) of the canvas (-1 to 1) has: the bones it
// is linked to with their weights, which one HL1 keeps and the weight
// dropped; with nearest, where no triangle is there, of the vertex whose
// picture is nearest.
export function pointAt(x, y, nearest = false) {
  if (!current.scene || !current.viewing?.mesh || current.viewing.mesh.triangles === 0) return;
  const found = current.scene.pick(x, y, nearest);
  if (!found) {
    view.pointed.textContent = kPointedHint;
    return;
  }
  const { mesh, tally } = current.viewing;
  const block = mesh.blocks[found.block];
  const v = found.vertex;
  const bone = block.bones[v];
  const label = (b) => boneLabel(tally.named(b));
  const line = document.createElement("p");
  if (mesh.flavour === "hl1") {
    line.textContent = `This vertex follows bone ${label(bone)}: an HL1 vertex has one bone and no weights.`;
    view.pointed.replaceChildren(line);
    return;
  }
  if (mesh.flavour !== "source") {
    line.textContent = `This vertex is on its parent bone ${label(bone)}: its line has no links, so no weights.`;
    view.pointed.replaceChildren(line);
    return;
  }
  const w = block.dropped[v];
  line.textContent = `Converted to HL1, this vertex follows bone ${label(bone)}` +
    (w > 0 ? ` and loses ${share(w)} of its weight.` : " and loses no weight.");
  const first = v === 0 ? 0 : block.linkEnds[v - 1];
  const end = block.linkEnds[v];
  const heading = document.createElement("p");
  heading.textContent = end - first === kMaxVertexLinks ? `Its first ${kMaxVertexLinks} links in the file:` : "Its links in the file:";
  const links = document.createElement("ul");
  links.className = "links";
  for (let k = first; k < end; k++) {
    const linked = block.linkBones[k];
    const weight = block.linkWeights[k];
    const item = document.createElement("li");
    item.dataset.bone = String(linked);
    item.dataset.weight = formatWeight(weight);
    item.textContent = `Bone ${label(linked)}: ${share(weight)}` +
      (linked === bone ? ", kept in HL1" : weight > 0 ? ", dropped" : "");
    if (linked === bone) item.className = "kept";
    links.append(item);
  }
  view.pointed.replaceChildren(line, heading, links);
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
