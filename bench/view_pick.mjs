// The view's pointing on a large irregular mesh: a bumpy closed surface of
// 1,000,000 triangles, crowded toward one pole and thin at the other, its
// triangles in a shuffled order and cut into blocks as the page's worker
// cuts them, shown in the view's own scene (src/web/view/scene.js, with a
// stand-in for the WebGL renderer, which Node.js has not). Prints the time
// to make the spatial index, the time per lookup of scene.pick (the vertex
// under the pointer, and the vertex nearest the crosshair where the ray
// meets nothing), and for comparison the time per lookup of three.js's own
// Raycaster over every triangle, as the view pointed before it had an index.
// Run from the source folder after `npm ci --ignore-scripts`:
//
//   node bench/view_pick.mjs [triangles]
import { BufferAttribute, BufferGeometry, DoubleSide, Mesh, MeshLambertMaterial, PerspectiveCamera, Raycaster, Vector2 } from "three";
import { makeScene } from "../src/web/view/scene.js";

const triangles = Number(process.argv[2] ?? 1000000);
const kBlockTriangles = 8192;  // kMeshBlockTriangles, as the worker hands them over

// A seeded generator, so that every run measures the same mesh.
let seed = 12345;
const random = () => {
  seed = (seed * 1664525 + 1013904223) >>> 0;
  return seed / 2 ** 32;
};

// The surface: a sphere of radius 10 with bumps, rows of quads from pole to
// pole spaced by the cube of their place (so that the rows near one pole
// are a thousand times closer than near the other), each point nudged at
// random.
function makeBlocks(count) {
  const around = Math.max(8, Math.round(Math.sqrt(count)));
  const rows = Math.max(2, Math.ceil(count / (2 * around)));
  const point = (i, j) => {
    const u = ((i % around) + (j > 0 && j < rows ? (random() - 0.5) * 0.6 : 0)) / around * 2 * Math.PI;
    const v = Math.PI * (j / rows) ** 3;
    const r = 10 * (1 + 0.08 * Math.sin(7 * u) * Math.sin(5 * v) + 0.02 * Math.sin(40 * u + 13 * v));
    return [r * Math.sin(v) * Math.cos(u), r * Math.sin(v) * Math.sin(u), r * Math.cos(v)];
  };
  const grid = [];
  for (let j = 0; j <= rows; j++) for (let i = 0; i <= around; i++) grid.push(point(i, j));
  const at = (i, j) => grid[j * (around + 1) + i];
  const all = [];
  for (let j = 0; j < rows && all.length < count; j++) {
    for (let i = 0; i < around && all.length < count; i++) {
      all.push([at(i, j), at(i + 1, j), at(i + 1, j + 1)]);
      if (all.length < count) all.push([at(i, j), at(i + 1, j + 1), at(i, j + 1)]);
    }
  }
  for (let k = all.length - 1; k > 0; k--) {
    const other = Math.floor(random() * (k + 1));
    [all[k], all[other]] = [all[other], all[k]];
  }
  const blocks = [];
  for (let start = 0; start < all.length; start += kBlockTriangles) {
    const part = all.slice(start, start + kBlockTriangles);
    const positions = new Float32Array(part.flat(2));
    blocks.push({ positions, normals: new Float32Array(positions.length), colours: new Uint8Array(positions.length) });
  }
  return blocks;
}

const renderer = {
  setClearColor() {}, setPixelRatio() {}, setSize() {}, render() {}, clear() {}, outputColorSpace: "",
};

const blocks = makeBlocks(triangles);
const scene = makeScene(null, () => renderer);
scene.resize(800, 600, 1);
scene.show(blocks);
let started = performance.now();
scene.prepare();
const build = performance.now() - started;

// Points of the canvas spread over it, from -0.9 to 0.9.
const points = Array.from({ length: 400 }, () => [random() * 1.8 - 0.9, random() * 1.8 - 0.9]);
function timePicks(nearest) {
  const times = [];
  let found = 0;
  for (const [x, y] of points) {
    const t = performance.now();
    if (scene.pick(x, y, nearest)) found++;
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  return `mean ${mean.toFixed(3)} ms, median ${times[times.length >> 1].toFixed(3)} ms, ` +
    `slowest ${times[times.length - 1].toFixed(3)} ms (${found} of ${times.length} found)`;
}

console.log(`view_pick: ${triangles.toLocaleString("en-US")} triangles in ${blocks.length} blocks`);
console.log(`  spatial index made in ${build.toFixed(0)} ms`);
console.log(`  scene.pick, the whole model in view:       ${timePicks(false)}`);
console.log(`  scene.pick, nearest the crosshair:         ${timePicks(true)}`);
// Close to the crowded pole, as a modeller looks at a joint.
scene.zoom(40, 0.1, 0.3);
console.log(`  scene.pick, zoomed in 40 times:            ${timePicks(false)}`);
console.log(`  scene.pick, zoomed in, nearest:            ${timePicks(true)}`);

// three.js's Raycaster over every triangle of the same blocks, both sides
// of each as the scene draws them, from where the first picture looks.
scene.reset();
const material = new MeshLambertMaterial({ vertexColors: true, side: DoubleSide });
const meshes = blocks.map((block) => {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(block.positions, 3));
  geometry.computeBoundingSphere();
  const mesh = new Mesh(geometry, material);
  mesh.matrixAutoUpdate = false;
  return mesh;
});
// The scene's camera of the first picture: in front of the model (this one
// is not flat), looking along +Y with Z up.
const { target, distance } = scene.camera();
const camera = new PerspectiveCamera(35, 800 / 600, distance / 100, distance * 3);
camera.up.set(0, 0, 1);
camera.position.set(target[0], target[1] - distance, target[2]);
camera.lookAt(...target);
camera.updateMatrixWorld();
{
  const raycaster = new Raycaster();
  const times = [];
  for (const [x, y] of points.slice(0, 10)) {
    started = performance.now();
    raycaster.setFromCamera(new Vector2(x, y), camera);
    raycaster.intersectObjects(meshes, false);
    times.push(performance.now() - started);
  }
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  console.log(`  three.js Raycaster over every triangle:    mean ${mean.toFixed(1)} ms, slowest ${Math.max(...times).toFixed(1)} ms (10 lookups)`);
}
