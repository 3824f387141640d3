// The view's spatial index (src/web/view/pick.js) against looking at every
// triangle: the first triangle a ray meets, and the vertex whose picture is
// nearest a point of the screen, on meshes of many blocks (crowded, sparse,
// flat, with triangles that are not finite), from inside and outside.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeIndex, nearestOnScreen, raycast } from "../../src/web/view/pick.js";

let seed = 99;
const random = () => {
  seed = (seed * 1664525 + 1013904223) >>> 0;
  return seed / 2 ** 32;
};

// Blocks of triangles: crowds of small ones and a few large, some in one
// plane (equal codes and flat boxes), some not finite.
function mesh(triangles, perBlock) {
  const blocks = [];
  for (let start = 0; start < triangles; start += perBlock) {
    const n = Math.min(perBlock, triangles - start);
    const positions = new Float32Array(9 * n);
    for (let t = 0; t < n; t++) {
      const kind = random();
      const size = kind < 0.05 ? 8 : 0.6;
      const centre = kind < 0.5 ? [random() * 2, random() * 2, random() * 2] : [random() * 20 - 10, random() * 20 - 10, random() * 20 - 10];
      for (let k = 0; k < 9; k++) positions[9 * t + k] = centre[k % 3] + (random() - 0.5) * size;
      if (kind > 0.9) for (let k = 2; k < 9; k += 3) positions[9 * t + k] = 1;  // flat, at z = 1
      if (kind > 0.995) positions[9 * t + 4] = NaN;
    }
    blocks.push(positions);
  }
  return blocks;
}

// Every triangle looked at, through an index of that one triangle.
function everyTriangle(blocks, origin, direction, near) {
  let best = null;
  blocks.forEach((positions, block) => {
    for (let t = 0; t < positions.length / 9; t++) {
      const hit = raycast(makeIndex([positions.subarray(9 * t, 9 * t + 9)]), origin, direction, near);
      if (hit && (!best || hit.distance < best.distance)) best = { block, triangle: t, distance: hit.distance };
    }
  });
  return best;
}

const unit = (v) => v.map((c) => c / Math.hypot(...v));

test("a ray meets the same first triangle as looking at every one", () => {
  const blocks = mesh(3000, 700);
  const index = makeIndex(blocks);
  let hits = 0;
  for (let i = 0; i < 150; i++) {
    // From outside toward the crowd, or from inside it; some straight along
    // an axis, and some with a near distance that skips the first hits.
    const inside = i % 3 === 0;
    const origin = inside ? [1, 1, 1] : [random() * 30 - 15, random() * 30 - 15, -20];
    const direction = i % 10 === 1 ? [0, 0, 1] : unit(inside ? [random() - 0.5, random() - 0.5, random() - 0.5]
      : [1 - origin[0] + random(), 1 - origin[1] + random(), 21]);
    const near = i % 7 === 0 ? 15 : 0;
    const expected = everyTriangle(blocks, origin, direction, near);
    const got = raycast(index, origin, direction, near);
    assert.deepEqual(got && { block: got.block, triangle: got.triangle }, expected && { block: expected.block, triangle: expected.triangle },
      `ray ${i} from ${origin} along ${direction}`);
    if (got) hits++;
  }
  assert.ok(hits > 50, `${hits} rays met a triangle`);
  assert.equal(raycast(makeIndex([]), [0, 0, 0], [0, 0, 1]), null);
});

test("the vertex nearest a point of the screen is the one found by projecting every vertex", () => {
  const blocks = mesh(2000, 512);
  const index = makeIndex(blocks);
  const [width, height] = [640, 480];
  // A perspective camera at z = -20 looking along +z (x right, y up), with
  // near 1 and far 100, and one beside the crowd looking across it.
  const perspective = (eye) => {
    const f = 1 / Math.tan(Math.PI / 8);
    const aspect = width / height;
    const [n, far] = [1, 100];
    // By columns: x and y scaled, z to -1..1, w the depth along +z from the eye.
    return [f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (far - n), 1,
      -eye[0] * f / aspect, -eye[1] * f, -eye[2] * (far + n) / (far - n) - (2 * far * n) / (far - n), -eye[2]];
  };
  for (const eye of [[0, 0, -20], [1, 1, 0.5]]) {
    const m = perspective(eye);
    for (let i = 0; i < 40; i++) {
      const [x, y] = [random() * 2 - 1, random() * 2 - 1];
      let best = Infinity;
      blocks.forEach((positions) => {
        for (let v = 0; v < positions.length / 3; v++) {
          // A triangle that is not finite is in no picture.
          const t = Math.floor(v / 3);
          if (!positions.subarray(9 * t, 9 * t + 9).every(Number.isFinite)) continue;
          const [px, py, pz] = positions.subarray(3 * v, 3 * v + 3);
          const w = m[3] * px + m[7] * py + m[11] * pz + m[15];
          if (!(w > 0)) continue;
          const [nx, ny, nz] = [0, 1, 2].map((r) => (m[r] * px + m[4 + r] * py + m[8 + r] * pz + m[12 + r]) / w);
          if (!(Math.abs(nx) <= 1 && Math.abs(ny) <= 1 && Math.abs(nz) <= 1)) continue;
          best = Math.min(best, Math.hypot(((nx - x) / 2) * width, ((ny - y) / 2) * height));
        }
      });
      const found = nearestOnScreen(index, m, x, y, width, height);
      assert.ok(found, `nothing found from ${eye} at ${x}, ${y}`);
      assert.ok(Math.abs(found.pixels - best) < 1e-6, `from ${eye} at ${x}, ${y}: ${found.pixels} pixels, not ${best}`);
    }
  }
});
