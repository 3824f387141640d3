// The view of a file, in Chromium with WebGL through SwiftShader: what it
// draws, read from the canvas's pixels; the colourings by weight dropped and
// by bone on fixtures whose regions are known; turning with the keys,
// closing with Escape; what it says in words; every real file with
// triangles; and files of 100 MB, with the memory of the browser's
// processes measured while the view opens.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  start, stop, openPage, closePage, pickFiles, settle, item, writeFile, corpusFiles, examples, fileUrl, kHl1Lines,
} from "./harness.mjs";

before(() => start({ webgl: true }));
after(stop);

// The scene's background (src/web/view/scene.js).
const kBackground = [0x1d, 0x21, 0x27];

// A Source mesh: a flat square grid in the XZ plane, x and z from -10 to 10,
// facing the camera of a view's first picture (which looks along +Y, with Z
// up and X to the right), two triangles a cell; links(x, z) gives each
// vertex's link count and links.
function gridFile(links, nodes = ['1 "left" -1', '2 "right" 1']) {
  const lines = ["version 1", "nodes", ...nodes, "end", "skeleton", "time 0", "end", "triangles"];
  const vertex = (x, z) => `0 ${x} 0 ${z} 0 -1 0 0 0 ${links(x, z)}`;
  for (let x = -10; x < 10; x++) {
    for (let z = -10; z < 10; z++) {
      lines.push("skin", vertex(x, z), vertex(x + 1, z), vertex(x + 1, z + 1));
      lines.push("skin", vertex(x, z), vertex(x + 1, z + 1), vertex(x, z + 1));
    }
  }
  return `${lines.join("\n")}\nend\n`;
}

// The first file listed: its view opened and drawn. Returns the dialog.
async function openView(page, index = 0) {
  await item(page, index).getByRole("button", { name: "View" }).click();
  const dialog = page.getByRole("dialog");
  await page.waitForFunction(() => document.querySelector("#view").dataset.state !== "reading", null, { timeout: 120000 });
  assert.equal(await dialog.getAttribute("data-state"), "shown", await page.locator("#view-message").textContent());
  await page.waitForFunction(() => Number(document.querySelector("#view").dataset.frames) > 0);
  return dialog;
}

// The links that the readout names: [data-bone, data-weight, text] each.
function links(page) {
  return page.locator("#view-pointed [data-bone]").evaluateAll((items) =>
    items.map((item) => [item.dataset.bone, item.dataset.weight, item.textContent]));
}

// Waits for a picture drawn after the one counted now.
async function nextFrame(page, action) {
  const frames = Number(await page.locator("#view").getAttribute("data-frames"));
  await action();
  await page.waitForFunction((n) => Number(document.querySelector("#view").dataset.frames) > n, frames);
}

// The canvas's pixels as the page shows them: {width, height, at(x, y)}
// with at giving [r, g, b].
async function pixels(page) {
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.querySelector("#view canvas");
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext("2d");
    context.drawImage(canvas, 0, 0);
    const bytes = context.getImageData(0, 0, copy.width, copy.height).data;
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { width: copy.width, height: copy.height, data: btoa(text) };
  });
  const bytes = Buffer.from(data, "base64");
  return { width, height, at: (x, y) => [...bytes.subarray(4 * (y * width + x), 4 * (y * width + x) + 3)] };
}

const isBackground = (p) => p.every((c, i) => Math.abs(c - kBackground[i]) <= 3);
// The saturated red of half a vertex's weight lost, as a face turned to the
// camera shows it; and any pixel with a tinge of red, which grey has not.
const isFullRed = ([r, g, b]) => r > 170 && g < 50 && b < 50;
const isReddish = ([r, g, b]) => r - Math.max(g, b) > 30;

// The box of the model's pixels, in canvas pixels.
function modelBox(image) {
  let [left, top, right, bottom] = [Infinity, Infinity, -1, -1];
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      if (isBackground(image.at(x, y))) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return { left, top, right, bottom, width: right - left + 1, height: bottom - top + 1 };
}

// The pixels of a part of the model's box, given in fractions of it (x from
// the left, y from the top), that pass a test.
function share(image, box, [x0, y0, x1, y1], pass, inside = true) {
  let passed = 0;
  let all = 0;
  for (let y = box.top; y <= box.bottom; y++) {
    for (let x = box.left; x <= box.right; x++) {
      const fx = (x - box.left) / box.width;
      const fy = (y - box.top) / box.height;
      const within = fx >= x0 && fx <= x1 && fy >= y0 && fy <= y1;
      if (within !== inside) continue;
      all++;
      if (pass(image.at(x, y))) passed++;
    }
  }
  return { passed, all };
}

test("by weight dropped: red where the blended vertices are, and nowhere else", async () => {
  // The vertices with x and z from 5 to 10, the grid's top right quarter of
  // a quarter, are on two bones with equal weights: each keeps bone 2, the
  // larger, and loses 0.5. Every other vertex has one link.
  const corner = (x, z) => x >= 5 && z >= 5;
  const cornerFile = writeFile("view/corner.smd", gridFile((x, z) => corner(x, z) ? "2 1 0.5 2 0.5" : "1 1 1"));
  const blendedLines = fs.readFileSync(cornerFile, "latin1").split("\n").filter((l) => l.endsWith(" 2 1 0.5 2 0.5")).length;
  // The same grid, each vertex on one bone: bone 1 on the left, 2 on the right.
  const oneLink = writeFile("view/one_link.smd", gridFile((x) => x < 0 ? "1 1 1" : "1 2 1"));
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [cornerFile, oneLink]);
  await settle(page);

  const dialog = await openView(page, 0);
  assert.equal(await dialog.locator('input[name="colour"]:checked').getAttribute("value"), "dropped");
  const image = await pixels(page);
  const box = modelBox(image);
  assert.ok(box.width > image.width / 3, `the grid is framed to fit: ${box.width} of ${image.width} pixels`);
  // The corner is x from 5 to 10 (the last quarter of the width) and z from
  // 5 to 10 (the first quarter from the top). The cells next to it shade
  // from grey to red, and the grid's outermost pixels blend with the
  // background: neither is counted.
  const inner = share(image, box, [0.77, 0.01, 0.99, 0.23], isFullRed);
  assert.ok(inner.passed / inner.all > 0.99, `red in the corner: ${inner.passed} of ${inner.all} pixels`);
  const outside = share(image, box, [0.68, 0, 1, 0.32], isReddish, false);
  assert.equal(outside.passed, 0, `red pixels outside the corner, of ${outside.all}`);
  assert.ok(share(image, box, [0, 0, 1, 1], (p) => !isBackground(p)).passed > 0.95 * box.width * box.height);

  // In words: the counts, and the one bone whose vertices lose weight.
  const side = await dialog.locator(".view-side").innerText();
  assert.match(side, new RegExp(`${blendedLines} vertices have weight on more than one bone`));
  assert.deepEqual(await dialog.locator("#view-losses li").allTextContents(),
    [`Bone 2 \u201cright\u201d: ${blendedLines} vertices lose weight, 0.50 on average, at most 0.50.`]);
  // Pointing at the corner, and at the middle of the grid, names the bone
  // and the weight lost; so does the legend's bone, which dims the others.
  const canvasBox = await page.locator("#view canvas").boundingBox();
  const scale = canvasBox.width / image.width;
  const at = (fx, fy) => ({ x: canvasBox.x + (box.left + fx * box.width) * scale, y: canvasBox.y + (box.top + fy * box.height) * scale });
  await page.mouse.move(at(0.88, 0.12).x, at(0.88, 0.12).y);
  await page.waitForFunction(() => /loses 0\.50 of its weight/.test(document.querySelector("#view-pointed").textContent));
  assert.match(await page.locator("#view-pointed").textContent(), /follows bone 2 \u201cright\u201d and loses 0\.50 of its weight\./);
  // Each link, with the one that HL1 keeps.
  assert.deepEqual(await links(page), [["1", "0.5", "Bone 1 \u201cleft\u201d: 0.50, dropped"], ["2", "0.5", "Bone 2 \u201cright\u201d: 0.50, kept in HL1"]]);
  await page.mouse.move(at(0.3, 0.6).x, at(0.3, 0.6).y);
  await page.waitForFunction(() => /loses no weight/.test(document.querySelector("#view-pointed").textContent));
  assert.match(await page.locator("#view-pointed").textContent(), /follows bone 1 \u201cleft\u201d and loses no weight/);
  assert.deepEqual(await links(page), [["1", "1", "Bone 1 \u201cleft\u201d: 1.00, kept in HL1"]]);
  await nextFrame(page, () => dialog.getByRole("button", { name: /^2 \u201cright\u201d/ }).focus());
  assert.match(await page.locator("#view-pointed").textContent(),
    new RegExp(`^Bone 2 \u201cright\u201d: [\\d,]+ vertices, of which ${blendedLines} lose weight, at most 0\\.50\\.$`));
  const dimmed = await pixels(page);
  assert.ok(isFullRed(dimmed.at(box.left + Math.round(0.9 * box.width), box.top + Math.round(0.1 * box.height))), "bone 2 is shown as it was");
  const leftPixel = (img) => img.at(box.left + Math.round(0.1 * box.width), box.top + Math.round(0.5 * box.height));
  assert.ok(leftPixel(dimmed)[0] < leftPixel(image)[0] / 2, "bone 1 is dimmed");
  // The other bone is one dark grey, whatever its colour was.
  const [r, g, b] = leftPixel(dimmed);
  assert.ok(Math.max(r, g, b) - Math.min(r, g, b) < 12 && r < 80, `bone 1 is dark grey: ${[r, g, b]}`);
  await page.keyboard.press("Escape");
  assert.equal(await dialog.isVisible(), false);

  // One link a vertex: nothing is red.
  await openView(page, 1);
  const plain = await pixels(page);
  const none = share(plain, modelBox(plain), [0, 0, 1, 1], isReddish);
  assert.equal(none.passed, 0, `red pixels with one link a vertex, of ${none.all}`);
  assert.match(await dialog.locator("#view-losses-note").textContent(), /^No vertex loses weight\.$/);
  await closePage(opened);
});

test("by bone: each bone in a colour of its own, where its vertices are, named in the legend", async () => {
  // Bone 1 on the left half, bone 2 on the right, one link each; and an HL1
  // file of the same, where the bone is the vertex's own.
  const source = writeFile("view/bones.smd", gridFile((x) => x < 0 ? "1 1 1" : "1 2 1"));
  const hl1Text = fs.readFileSync(source, "latin1").split("\n")
    .map((line) => line.startsWith("0 ") && line.split(" ").length === 12 ? `${line.split(" ")[10]} ${line.split(" ").slice(1, 9).join(" ")}` : line)
    .join("\n");
  const hl1 = writeFile("view/bones_hl1.smd", hl1Text);
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [source, hl1]);
  await settle(page);
  assert.deepEqual(await page.locator("#list li[data-path]").evaluateAll((lis) => lis.map((li) => li.dataset.flavour)), ["source", "hl1"]);
  for (const index of [0, 1]) {
    const dialog = await openView(page, index);
    if (index === 0) await nextFrame(page, () => dialog.locator('input[name="colour"][value="bone"]').check());
    // An HL1 file has the one colouring.
    assert.equal(await dialog.locator('input[name="colour"][value="dropped"]').isDisabled(), index === 1);
    assert.equal(await dialog.locator('input[name="colour"]:checked').getAttribute("value"), "bone");
    const image = await pixels(page);
    const box = modelBox(image);
    const mean = (x0, x1) => {
      const sum = [0, 0, 0];
      let n = 0;
      for (let y = box.top + 5; y < box.bottom - 5; y += 3) {
        for (let x = box.left + Math.round(x0 * box.width); x < box.left + x1 * box.width; x += 3) {
          image.at(x, y).forEach((c, i) => (sum[i] += c));
          n++;
        }
      }
      return sum.map((c) => c / n);
    };
    const [left, right] = [mean(0.02, 0.42), mean(0.58, 0.98)];
    const near = (colour) => (p) => p.every((c, i) => Math.abs(c - colour[i]) < 12);
    // Each half of one colour, and the two far apart.
    const leftShare = share(image, box, [0.02, 0.02, 0.42, 0.98], near(left));
    const rightShare = share(image, box, [0.58, 0.02, 0.98, 0.98], near(right));
    assert.ok(leftShare.passed / leftShare.all > 0.98, `bone 1's half is one colour: ${leftShare.passed} of ${leftShare.all}`);
    assert.ok(rightShare.passed / rightShare.all > 0.98, `bone 2's half is one colour: ${rightShare.passed} of ${rightShare.all}`);
    assert.ok(Math.hypot(...left.map((c, i) => c - right[i])) > 80, `two colours: ${left} and ${right}`);
    // The legend names them from the nodes section, each with its colour
    // as the swatch shows it; the picture shades it, but keeps its hue.
    const onBone = (bone) => fs.readFileSync(source, "latin1").split("\n").filter((l) => l.endsWith(` 1 ${bone} 1`)).length;
    assert.deepEqual(await dialog.locator("#view-legend button").allTextContents(),
      [`1 \u201cleft\u201d: ${onBone(1).toLocaleString("en-US")} vertices`, `2 \u201cright\u201d: ${onBone(2).toLocaleString("en-US")} vertices`]);
    const swatches = await dialog.locator("#view-legend .swatch").evaluateAll((spans) =>
      spans.map((s) => getComputedStyle(s).backgroundColor.match(/\d+/g).map(Number)));
    const hue = ([r, g, b]) => Math.atan2(Math.sqrt(3) * (g - b), 2 * r - g - b);
    for (const [swatch, seen] of [[swatches[0], left], [swatches[1], right]]) {
      assert.ok(Math.abs(hue(swatch) - hue(seen)) < 0.1, `the swatch ${swatch} and the picture ${seen}`);
    }
    await page.keyboard.press("Escape");
  }
  // After an HL1 view, a Source file opens coloured by the weight it drops.
  const again = await openView(page, 0);
  assert.equal(await again.locator('input[name="colour"]:checked').getAttribute("value"), "dropped");
  await page.keyboard.press("Escape");
  await closePage(opened);
});

test("the keys turn and zoom the view and 0 brings it back; Escape closes it", async () => {
  const file = writeFile("view/keys.smd", gridFile((x, z) => x >= 5 && z >= 5 ? "2 1 0.5 2 0.5" : "1 1 1"));
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [file]);
  await settle(page);
  const view = item(page, 0).getByRole("button", { name: "View" });
  const dialog = await openView(page);
  assert.equal(await dialog.getAttribute("aria-labelledby"), "view-title");
  assert.equal(await page.locator("#view-title").textContent(), "View of keys.smd");
  assert.equal(await dialog.locator("canvas").count(), 1);
  const canvas = dialog.locator("canvas");
  await canvas.focus();
  const first = await pixels(page);
  const differing = (a, b) => {
    let n = 0;
    for (let y = 0; y < a.height; y += 2) for (let x = 0; x < a.width; x += 2) if (a.at(x, y).some((c, i) => c !== b.at(x, y)[i])) n++;
    return n / ((a.width / 2) * (a.height / 2));
  };
  for (const key of ["ArrowLeft", "ArrowUp", "+", "-", "ArrowRight", "ArrowDown"]) {
    const before = await pixels(page);
    await nextFrame(page, () => page.keyboard.press(key));
    const after = await pixels(page);
    assert.ok(differing(before, after) > 0.02, `${key} changes the picture`);
  }
  // With the keys, the vertex in the middle is the one described.
  assert.match(await page.locator("#view-pointed").textContent(), /^Converted to HL1, this vertex follows bone 1 \u201cleft\u201d/);
  await nextFrame(page, () => page.keyboard.press("ArrowLeft"));
  await nextFrame(page, () => page.keyboard.press("0"));
  assert.equal(differing(first, await pixels(page)), 0, "0 brings back the first picture");
  await page.keyboard.press("Escape");
  assert.equal(await dialog.isVisible(), false);
  assert.ok(await view.evaluate((button) => button === document.activeElement), "the focus is back on View");
  await closePage(opened);
});

// The links of each Source vertex line of a file, as the readout gives them:
// "bone:weight" for each whole pair after the ten fields before them.
function fileLinks(file) {
  const found = new Set();
  for (const line of fs.readFileSync(file, "latin1").split(/\r?\n/)) {
    const fields = line.trim().split(/\s+/);
    if (fields.length < 12 || !fields.every((f) => /^[-+]?(\d+\.?\d*|\.\d+)$/.test(f))) continue;
    const pairs = [];
    for (let k = 10; k + 1 < fields.length; k += 2) pairs.push(`${Number(fields[k])}:${Number(Math.fround(Number(fields[k + 1])).toFixed(6))}`);
    found.add(pairs.join(" "));
  }
  return found;
}

test("every real file with triangles has a View that draws it and names its vertices; a file without none", async () => {
  const animation = writeFile("view/animation.smd", "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\n");
  const files = [...examples, ...corpusFiles, animation];
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, files);
  await settle(page);
  for (const [index, file] of files.entries()) {
    const name = path.basename(file);
    const flavour = await item(page, index).getAttribute("data-flavour");
    const tenNumbers = flavour === "neither" && /ten numbers/.test(await item(page, index).locator(".flavour").textContent());
    const view = item(page, index).getByRole("button", { name: "View" });
    if (flavour !== "hl1" && flavour !== "source" && !tenNumbers) {
      assert.equal(await view.isVisible(), false, `${name} (${flavour}) offers a view`);
      continue;
    }
    const dialog = await openView(page, index);
    const image = await pixels(page);
    const drawn = share(image, { left: 0, top: 0, right: image.width - 1, bottom: image.height - 1, width: image.width, height: image.height },
      [0, 0, 1, 1], (p) => !isBackground(p)).passed;
    assert.ok(drawn > 200, `${name}: ${drawn} pixels drawn`);
    // The vertex nearest the crosshair, as its file gives it.
    await dialog.locator("canvas").focus();
    await nextFrame(page, () => page.keyboard.press("0"));
    await page.waitForFunction(() => /^(This vertex|Converted to HL1)/.test(document.querySelector("#view-pointed").textContent));
    const said = await page.locator("#view-pointed").textContent();
    if (flavour === "source") {
      const named = await links(page);
      assert.ok(named.length > 0, `${name}: ${said}`);
      const key = named.map(([bone, weight]) => `${bone}:${weight}`).join(" ");
      assert.ok(fileLinks(file).has(key), `${name}: no vertex line has the links ${key}`);
      // The bone kept is the heaviest link's, the larger bone on equal weights.
      const [heaviest] = named.map(([bone, weight]) => [Number(bone), Number(weight)]).sort((a, b) => b[1] - a[1] || b[0] - a[0]);
      assert.match(said, new RegExp(`follows bone ${heaviest[0]} `), name);
    } else if (flavour === "hl1") {
      assert.match(said, /^This vertex follows bone -?\d+ .*: an HL1 vertex has one bone and no weights\.$/, name);
    } else {
      assert.match(said, /^This vertex is on its parent bone -?\d+ .*: its line has no links, so no weights\.$/, name);
      assert.match(await dialog.locator(".view-side").innerText(), /Its vertices carry no weights: each is drawn on its parent bone/);
      assert.equal(await dialog.locator('input[name="colour"]:checked').getAttribute("value"), "bone");
    }
    await page.keyboard.press("Escape");
  }
  if (corpusFiles.some((f) => path.basename(f).startsWith("anim_"))) {
    const index = files.findIndex((f) => path.basename(f).startsWith("anim_"));
    assert.equal(await item(page, index).getAttribute("data-flavour"), "none");
  }
  await closePage(opened);
});

// The camera of a view of the grid as the canvas's data-camera gives it, and
// where it shows a point of the model, in page pixels: the first picture
// looks along +Y, with Z up, and zooming, panning and centring keep that.
async function camera(page) {
  const [x, y, z, distance] = (await page.locator("#view-canvas").getAttribute("data-camera")).split(",").map(Number);
  const box = await page.locator("#view-canvas").boundingBox();
  const tan = Math.tan((35 * Math.PI) / 360);
  return {
    target: [x, y, z], distance,
    project: ([px, py, pz]) => {
      const depth = py - (y - distance);
      const nx = (px - x) / depth / (tan * (box.width / box.height));
      const ny = (pz - z) / depth / tan;
      return [box.x + ((nx + 1) / 2) * box.width, box.y + ((1 - ny) / 2) * box.height];
    },
    // The point of the grid's plane (y = 0) shown at page pixel (px, py).
    unproject: (px, py) => {
      const nx = ((px - box.x) / box.width) * 2 - 1;
      const ny = 1 - ((py - box.y) / box.height) * 2;
      const depth = distance - y;
      return [x + nx * tan * (box.width / box.height) * depth, 0, z + ny * tan * depth];
    },
    centre: [box.x + box.width / 2, box.y + box.height / 2],
  };
}

test("zoom toward the pointer, pan and centre: the point pointed at stays under it", async () => {
  // Two grids side by side with nothing between them, like two arms.
  const left = gridFile(() => "1 1 1").split("\n").map((line) =>
    line.startsWith("0 ") ? line.replace(/^0 (-?\d+) /, (m, x) => `0 ${Number(x) - 15} `) : line);
  const right = gridFile(() => "2 1 0.3 2 0.7").split("\n").filter((line) => line.startsWith("0 ") || line === "skin")
    .map((line) => line.startsWith("0 ") ? line.replace(/^0 (-?\d+) /, (m, x) => `0 ${Number(x) + 15} `) : line);
  const file = writeFile("view/two_arms.smd", `${left.slice(0, -2).join("\n")}\n${right.join("\n")}\nend\n`);
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [file]);
  await settle(page);
  await openView(page);
  const canvas = page.locator("#view-canvas");

  // Five wheel steps over a vertex near the right grid's far edge: it stays
  // under the pointer, and the picture there is the model's.
  const edge = [24, 0, 9];
  let view = await camera(page);
  const opening = view.distance;
  const [mx, my] = view.project(edge);
  await page.mouse.move(mx, my);
  for (let step = 0; step < 5; step++) {
    await nextFrame(page, () => page.mouse.wheel(0, -120));
    view = await camera(page);
    const [px, py] = view.project(edge);
    assert.ok(Math.hypot(px - mx, py - my) < 3, `step ${step + 1}: the vertex is shown at ${px}, ${py}, the pointer at ${mx}, ${my}`);
  }
  const first = await camera(page);
  assert.ok(first.distance < 0.5 * opening, `zoomed in: ${first.distance} from ${opening}`);
  const box = await canvas.boundingBox();
  const image = await pixels(page);
  const scale = image.width / box.width;
  assert.ok(!isBackground(image.at(Math.round((mx - box.x) * scale), Math.round((my - box.y) * scale))), "the model is under the pointer");
  await page.waitForFunction(() => document.querySelectorAll("#view-pointed [data-bone]").length === 2);

  // A right drag pans: the target moves, the distance stays.
  await page.mouse.down({ button: "right" });
  await nextFrame(page, () => page.mouse.move(mx - 60, my + 20, { steps: 3 }));
  await page.mouse.up({ button: "right" });
  const panned = await camera(page);
  // The model follows the drag, left and down: the point looked at goes
  // right and up.
  assert.ok(panned.target[0] > first.target[0] && panned.target[2] > first.target[2], `panned from ${first.target} to ${panned.target}`);
  assert.ok(Math.abs(panned.distance - first.distance) < 1e-6 * first.distance);
  // So does Shift and an arrow key.
  await canvas.focus();
  await nextFrame(page, () => page.keyboard.press("Shift+ArrowLeft"));
  const keyed = await camera(page);
  assert.ok(keyed.target[0] > panned.target[0], `Shift+ArrowLeft from ${panned.target} to ${keyed.target}`);

  // A double-click centres the view on the point under the pointer.
  await nextFrame(page, () => page.keyboard.press("0"));
  view = await camera(page);
  // Whole pixels, as the mouse gives them.
  const [dx, dy] = view.project([-20, 0, -5]).map(Math.round);
  const aimed = view.unproject(dx, dy);
  await nextFrame(page, () => page.mouse.dblclick(dx, dy));
  const centred = await camera(page);
  assert.ok(Math.hypot(...centred.target.map((c, i) => c - aimed[i])) < 0.05, `centred on ${centred.target}, not ${aimed}`);

  // The crosshair over the gap between the grids names the vertex nearest
  // to it in the picture, and Enter centres on that vertex.
  await nextFrame(page, () => page.keyboard.press("0"));
  await page.waitForFunction(() => document.querySelectorAll("#view-pointed [data-bone]").length > 0);
  await nextFrame(page, () => page.keyboard.press("Enter"));
  const nearest = await camera(page);
  assert.ok([-5, 5].includes(nearest.target[0]) && nearest.target[1] === 0, `Enter centred on ${nearest.target}`);
  await closePage(opened);
});

test("what a view says and shows does not hang on the view before, a loose vertex line, or a coordinate too large", async () => {
  // A Source grid blended in one corner, the same as HL1 (each vertex on its
  // first link's bone), a file of two whole triangles and one vertex line
  // more, and the grid with one more triangle far beyond a single's range.
  const sourceText = gridFile((x, z) => x >= 5 && z >= 5 ? "2 1 0.5 2 0.5" : "1 1 1");
  const source = writeFile("view/guards/source.smd", sourceText);
  const hl1 = writeFile("view/guards/hl1.smd", sourceText.split("\n").map((line) => {
    const f = line.split(" ");
    return f.length >= 12 && f[0] === "0" ? `${f[10]} ${f.slice(1, 9).join(" ")}` : line;
  }).join("\n"));
  const loose = writeFile("view/guards/loose.smd", `${kHl1Lines}${"0 0 0 0 0 -1 0 0 0\n0 1 0 0 0 -1 0 0 0\n0 0 0 1 0 -1 0 0 0\n".repeat(2)}` +
    "0 5 0 5 0 -1 0 0 0\nend\n");
  const huge = writeFile("view/guards/huge.smd", sourceText.replace(/\nend\n$/,
    "\nskin\n0 1e39 0 0 0 -1 0 0 0 1 1 1\n0 0 0 1 0 -1 0 0 0 1 1 1\n0 1 0 1 0 -1 0 0 0 1 1 1\nend\n"));
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [source, hl1, loose, huge]);
  await settle(page);

  // A Source view coloured by weight dropped, then an HL1 one: by bone, with
  // the bones' swatches and no scale of weight lost.
  let dialog = await openView(page, 0);
  assert.equal(await dialog.locator('input[name="colour"]:checked').getAttribute("value"), "dropped");
  assert.equal(await page.locator("#view-scale").isVisible(), true);
  await page.keyboard.press("Escape");
  dialog = await openView(page, 1);
  assert.equal(await dialog.locator('input[name="colour"]:checked').getAttribute("value"), "bone");
  assert.equal(await page.locator("#view-scale").isVisible(), false);
  assert.equal(await dialog.locator("#view-legend .swatch").first().isVisible(), true);
  await page.keyboard.press("Escape");

  // One vertex line in no whole triangle is told, alone as it is.
  await openView(page, 2);
  assert.deepEqual(await page.locator("#view-counts p").allTextContents(), [
    "HL1 reference file: 7 vertex lines", "2 triangles from 7 vertex lines.",
    "1 vertex line is not in a whole triangle and not drawn.", "Each vertex follows one bone: converting to Source drops nothing."]);
  await page.keyboard.press("Escape");

  // A coordinate that no single holds leaves the rest of the picture as it
  // was: the grid, framed as without it.
  await openView(page, 3);
  const box = modelBox(await pixels(page));
  assert.ok(box.width > 100 && box.height > 100, `the picture holds ${box.width} by ${box.height} pixels of the model`);
  await page.keyboard.press("Escape");
  await closePage(opened);
});

test("pointing names the corner nearest the pointer, whatever the bones of the others", async () => {
  // One triangle facing the first picture: two corners at the bottom on
  // bone 1, the apex on bone 2, each with one link.
  const file = writeFile("view/corners.smd",
    `${kHl1Lines}0 -10 0 -10 0 -1 0 0 0 1 1 1\n0 10 0 -10 0 -1 0 0 0 1 1 1\n0 0 0 10 0 -1 0 0 0 1 2 1\nend\n`);
  const opened = await openPage(fileUrl);
  const { page } = opened;
  await pickFiles(page, [file]);
  await settle(page);
  await openView(page, 0);
  const box = modelBox(await pixels(page));
  const canvas = await page.locator("#view-canvas").boundingBox();
  const scale = await page.evaluate(() => document.querySelector("#view-canvas").width) / canvas.width;
  // [where, in fractions of the triangle's box (x from the left, y from the
  // top), the bone of the corner nearest]
  const cases = [["by the apex", 0.5, 0.08, "2"], ["by the bottom left", 0.1, 0.95, "1"], ["by the bottom right", 0.9, 0.95, "1"]];
  for (const [where, fx, fy, bone] of cases) {
    await page.mouse.move(canvas.x + (box.left + fx * box.width) / scale, canvas.y + (box.top + fy * box.height) / scale);
    await page.waitForFunction(() => document.querySelector("#view-pointed [data-bone]"));
    await page.waitForTimeout(100);
    assert.deepEqual((await links(page)).map(([named]) => named), [bone], where);
    await page.mouse.move(canvas.x + 2, canvas.y + 2);
    await page.waitForFunction(() => !document.querySelector("#view-pointed [data-bone]"));
  }
  await page.keyboard.press("Escape");
  await closePage(opened);
});

test("without WebGL: no console error, and the panel offers the counts, the bones and the losses in words", async () => {
  const file = writeFile("view/no_webgl.smd", gridFile((x, z) => x >= 5 && z >= 5 ? "2 1 0.5 2 0.5" : "1 1 1"));
  // The page's canvases give no WebGL context, as in a browser without it.
  const opened = await openPage(fileUrl, {
    init: () => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function refuse(type, ...rest) {
        return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
      };
    },
  });
  const { page } = opened;
  await pickFiles(page, [file]);
  await settle(page);
  await item(page, 0).getByRole("button", { name: "View" }).click();
  await page.waitForFunction(() => document.querySelector("#view").dataset.state !== "reading");
  const dialog = page.getByRole("dialog");
  assert.equal(await dialog.getAttribute("data-state"), "no-3d");
  assert.match(await page.locator("#view-message").textContent(), /WebGL is off or missing/);
  // Asked before the scene starts: its script was never unpacked and run,
  // and so three.js never tried, nor reported its failure.
  assert.equal(await page.evaluate(() => typeof globalThis.quorvelScene), "undefined");
  assert.equal(await dialog.locator('input[name="colour"]').first().isVisible(), false);
  assert.equal(await page.locator("#view-scale").isVisible(), false);
  assert.equal(await page.locator("#view-pointed").textContent(), "");
  assert.equal(await dialog.locator("#view-legend .swatch").first().isVisible(), false);
  assert.equal(await dialog.locator("#view-legend button").count(), 2);
  assert.match(await dialog.locator("#view-losses li").first().textContent(), /^Bone 2 \u201cright\u201d: \d+ vertices lose weight, 0\.50 on average, at most 0\.50\.$/);
  // A bone of the legend still says what its vertices lose.
  await dialog.getByRole("button", { name: /^2 \u201cright\u201d/ }).focus();
  assert.match(await page.locator("#view-pointed").textContent(), /^Bone 2 \u201cright\u201d: /);
  await page.keyboard.press("Escape");
  // closePage fails on any console error or warning.
  await closePage(opened);
});

test("a file of ten-number lines is viewed on its parent bones; a long legend keeps the readout in sight", async () => {
  // Ten-number lines (Source lines without links) on 60 parent bones, a
  // column of cells each.
  const bones = 60;
  const nodes = Array.from({ length: bones }, (_, b) => `${b} "bone_${b}" ${b - 1}`);
  const lines = ["version 1", "nodes", ...nodes, "end", "triangles"];
  for (let b = 0; b < bones; b++) {
    const vertex = (x, z) => `${b} ${x} 0 ${z} 0 -1 0 0 0 0`;
    for (let z = 0; z < 4; z++) lines.push("skin", vertex(b, z), vertex(b + 1, z), vertex(b + 1, z + 1), "skin", vertex(b, z), vertex(b + 1, z + 1), vertex(b, z + 1));
  }
  const file = writeFile("view/ten_numbers.smd", `${lines.join("\n")}\nend\n`);
  const opened = await openPage(fileUrl, { viewport: { width: 1100, height: 600 } });
  const { page } = opened;
  await pickFiles(page, [file]);
  await settle(page);
  assert.equal(await item(page, 0).getAttribute("data-flavour"), "neither");
  const dialog = await openView(page);
  assert.equal(await dialog.locator('input[name="colour"]:checked').getAttribute("value"), "bone");
  assert.equal(await dialog.locator('input[name="colour"][value="dropped"]').isDisabled(), true);
  assert.equal(await dialog.locator("#view-legend button").count(), bones);
  assert.match(await dialog.locator(".view-side").innerText(), /480 triangles from 1,440 vertex lines/);
  // The last bone of the legend, focused: the readout names it in sight, and
  // its vertices stand out from the rest, all one dark grey.
  const last = dialog.getByRole("button", { name: /^59 \u201cbone_59\u201d/ });
  await nextFrame(page, () => last.focus());
  assert.match(await page.locator("#view-pointed").textContent(), /^Bone 59 \u201cbone_59\u201d: 24 vertices, none losing weight\.$/);
  const side = await dialog.locator(".view-side").boundingBox();
  const readout = await page.locator("#view-pointed").boundingBox();
  const button = await last.boundingBox();
  for (const [what, box] of [["the readout", readout], ["the bone", button]]) {
    assert.ok(box.y >= side.y - 1 && box.y + box.height <= side.y + side.height + 1, `${what} is out of sight: ${JSON.stringify(box)} in ${JSON.stringify(side)}`);
  }
  const image = await pixels(page);
  const box = modelBox(image);
  const lit = image.at(box.right - 3, Math.round((box.top + box.bottom) / 2));
  const dim = image.at(box.left + 3, Math.round((box.top + box.bottom) / 2));
  const bright = (p) => 0.3 * p[0] + 0.6 * p[1] + 0.1 * p[2];
  assert.ok(bright(lit) > 2.5 * bright(dim), `the bone shown ${lit} against the rest ${dim}`);
  await page.keyboard.press("Escape");
  await closePage(opened);
});

// The proportional memory (PSS, in bytes) of the browser's processes: every
// process below this one, which launched it.
function browserMemory() {
  const parents = new Map();
  for (const pid of fs.readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
      parents.set(Number(pid), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const below = (pid) => {
    for (let p = parents.get(pid); p !== undefined; p = parents.get(p)) if (p === process.pid) return true;
    return false;
  };
  let total = 0;
  for (const pid of parents.keys()) {
    if (!below(pid)) continue;
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "latin1"));
      if (match) total += Number(match[1]) * 1024;
    } catch {
      // Gone meanwhile.
    }
  }
  return total;
}

const MiB = 1 << 20;
// What the view of a 100 MB file may add to the browser's memory: the bound
// the README states (it measures under 200 MiB, and about 300 MiB for a
// view at its bound of a million triangles).
const kViewMemory = 512 * MiB;

// A Source file of a square grid of n by n cells, two triangles each, its
// numbers with six decimals as exporters write them, blended between two
// bones across its middle: a mesh of many small triangles, like a model's.
function bigGrid(name, n) {
  const file = writeFile(name, 'version 1\nnodes\n1 "left" -1\n2 "right" 1\nend\ntriangles\n');
  const fd = fs.openSync(file, "a");
  const vertex = (i, j) => {
    const [x, z] = [(i / n) * 20 - 10, (j / n) * 20 - 10];
    const w = Math.min(1, Math.max(0, (x + 2) / 4));
    const links = w === 0 ? "1 1 1.000000" : w === 1 ? "1 2 1.000000" : `2 1 ${(1 - w).toFixed(6)} 2 ${w.toFixed(6)}`;
    return `0 ${x.toFixed(6)} 0.000000 ${z.toFixed(6)} 0.000000 -1.000000 0.000000 ${(i / n).toFixed(6)} ${(j / n).toFixed(6)} ${links}\n`;
  };
  for (let i = 0; i < n; i++) {
    let row = "";
    for (let j = 0; j < n; j++) {
      row += `skin\n${vertex(i, j)}${vertex(i + 1, j)}${vertex(i + 1, j + 1)}skin\n${vertex(i, j)}${vertex(i + 1, j + 1)}${vertex(i, j + 1)}`;
    }
    fs.writeSync(fd, row);
  }
  fs.closeSync(fd);
  return file;
}

test("files of 100 MB: one is viewed, one is too large to view, each within the memory bound", async () => {
  // About 100 MB of Source triangles, fewer than a view holds; and 100 MB of
  // short HL1 vertex lines, more than it holds.
  const viewable = bigGrid("view/grid_100mb.smd", 420);
  const compact = path.join(path.dirname(viewable), "compact.smd");
  const triangle = "m\n0 0 0 0 0 -1 0 0 0\n0 1 0 0 0 -1 0 0 0\n0 0 0 1 0 -1 0 0 0\n";
  fs.writeFileSync(compact, `version 1\ntriangles\n${triangle.repeat(Math.ceil(100e6 / triangle.length))}`);
  for (const [file, state] of [[viewable, "shown"], [compact, "too-large"]]) {
    const size = fs.statSync(file).size;
    assert.ok(size > 95e6 && size < 110e6, `${path.basename(file)}: ${size} bytes`);
    const opened = await openPage(fileUrl);
    const { page } = opened;
    await pickFiles(page, [file]);
    await settle(page);
    const baseline = browserMemory();
    let peak = baseline;
    const sampler = setInterval(() => (peak = Math.max(peak, browserMemory())), 200);
    try {
      await item(page, 0).getByRole("button", { name: "View" }).click();
      await page.waitForFunction(() => document.querySelector("#view").dataset.state !== "reading", null, { timeout: 300000 });
      if (state === "shown") await page.waitForFunction(() => Number(document.querySelector("#view").dataset.frames) > 0);
      peak = Math.max(peak, browserMemory());
    } finally {
      // A sampler left running would keep this process alive for good.
      clearInterval(sampler);
    }
    assert.equal(await page.locator("#view").getAttribute("data-state"), state, await page.locator("#view-message").textContent());
    const added = peak - baseline;
    console.log(`${path.basename(file)}: ${(size / MiB).toFixed(0)} MiB, the view added at most ${(added / MiB).toFixed(0)} MiB to the browser's ${(baseline / MiB).toFixed(0)} MiB`);
    assert.ok(added < kViewMemory, `the view added ${(added / MiB).toFixed(0)} MiB`);
    if (state === "too-large") {
      assert.match(await page.locator("#view-message").textContent(), /^Too large to view: this file has more than 1,000,000 triangles/);
    } else {
      assert.match(await page.locator(".view-side").innerText(), /352,800 triangles from 1,058,400 vertex lines/);
    }
    await closePage(opened);
  }
});
