// Makes doc/quorvel-view.png, the README's picture of the view: an arm of
// our own making (a Source mesh bent at the elbow, its vertices there
// blended between the upper arm and the forearm) opened in the page,
// coloured by the weight that Source to HL1 drops, zoomed toward the elbow
// with the wheel, and a vertex there pointed at, its links named beside.
// Run from the source folder after the page's build, with the browser
// tests' settings:
//
//   QUORVEL_PAGE=build-web/quorvel.html QUORVEL_COMMAND=build/quorvel \
//     QUORVEL_MAKE_INPUT=build/quorvel_make_input node doc/view_picture.mjs doc/quorvel-view.png
import { start, stop, openPage, closePage, pickFiles, settle, item, writeFile, fileUrl } from "../tests/web/harness.mjs";

// A tube along Z, 20 long, bent by linear blending of two bones: the upper
// arm up to the elbow at z = 10, the forearm turned about Y by 50 degrees
// beyond it, and between z = 7 and z = 13 a vertex on both, more on the
// forearm the further it is along.
function arm() {
  const rings = 40;
  const around = 32;
  const turn = (50 * Math.PI) / 180;
  const rotate = ([x, y, z]) => [
    x * Math.cos(turn) + (z - 10) * Math.sin(turn), y, 10 - x * Math.sin(turn) + (z - 10) * Math.cos(turn)];
  const spin = ([x, y, z]) => [x * Math.cos(turn) + z * Math.sin(turn), y, -x * Math.sin(turn) + z * Math.cos(turn)];
  const blend = (a, b, w) => a.map((c, i) => c * (1 - w) + b[i] * w);
  const fixed = (n) => n.toFixed(6);
  const vertex = (ring, step) => {
    const z = (20 * ring) / rings;
    const angle = (2 * Math.PI * step) / around;
    const radius = 2 - 0.4 * Math.abs(z - 10) / 10;
    const p = [radius * Math.cos(angle), radius * Math.sin(angle), z];
    const n = [Math.cos(angle), Math.sin(angle), 0];
    const w = Math.min(1, Math.max(0, (z - 7) / 6));
    const position = blend(p, rotate(p), w);
    const normal = blend(n, spin(n), w);
    const links = w === 0 ? "1 1 1.000000" : w === 1 ? "1 2 1.000000" : `2 1 ${fixed(1 - w)} 2 ${fixed(w)}`;
    return `0 ${[...position, ...normal].map(fixed).join(" ")} ${fixed(step / around)} ${fixed(z / 20)} ${links}`;
  };
  const lines = ["version 1", "nodes", '0 "shoulder" -1', '1 "upper_arm" 0', '2 "forearm" 1', "end",
    "skeleton", "time 0", "0 0 0 0 0 0 0", "1 0 0 0 0 0 0", "2 0 0 10 0 0 0", "end", "triangles"];
  for (let ring = 0; ring < rings; ring++) {
    for (let step = 0; step < around; step++) {
      const [a, b, c, d] = [[ring, step], [ring, step + 1], [ring + 1, step + 1], [ring + 1, step]];
      lines.push("sleeve", ...[a, b, c].map(([r, s]) => vertex(r, s)));
      lines.push("sleeve", ...[a, c, d].map(([r, s]) => vertex(r, s)));
    }
  }
  return `${lines.join("\n")}\nend\n`;
}

const out = process.argv[2] ?? "doc/quorvel-view.png";
await start({ webgl: true });
const opened = await openPage(fileUrl, { viewport: { width: 1100, height: 760 } });
const { page } = opened;
await pickFiles(page, [writeFile("arm.smd", arm())]);
await settle(page);
await item(page, 0).getByRole("button", { name: "View" }).click();
await page.waitForFunction(() => Number(document.querySelector("#view").dataset.frames) > 0);
// The elbow's front, (0, -2, 10), where the first picture (looking along +Y,
// Z up) shows it, from the canvas's data-camera.
const canvas = page.locator("#view canvas");
const [tx, ty, tz, distance] = (await canvas.getAttribute("data-camera")).split(",").map(Number);
const box = await canvas.boundingBox();
const tan = Math.tan((35 * Math.PI) / 360);
const depth = -2 - (ty - distance);
const x = box.x + ((0 - tx) / depth / (tan * (box.width / box.height)) + 1) / 2 * box.width;
const y = box.y + (1 - (10 - tz) / depth / tan) / 2 * box.height;
// Four steps of the wheel toward it, then the pointer a little up the
// forearm, where a vertex loses part of its weight.
await page.mouse.move(x, y);
for (let step = 0; step < 4; step++) {
  await page.mouse.wheel(0, -120);
  await page.waitForTimeout(100);
}
await page.mouse.move(x + 12, y - 30);
await page.waitForFunction(() => document.querySelectorAll("#view-pointed [data-bone]").length === 2);
await page.waitForTimeout(500);
await page.locator("#view").screenshot({ path: out });
await closePage(opened);
await stop();
console.log(`view_picture.mjs: wrote ${out}`);
