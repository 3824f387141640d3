// The view's spatial index: a bounding volume hierarchy over every triangle
// of the blocks shown, so that pointing at a vertex looks at a few dozen
// triangles rather than all of them. Built in one pass over the triangles
// sorted by the Morton code of their centres (a radix sort, no comparison),
// which for a million triangles takes a fraction of a second; plain
// functions over typed arrays, with no three.js, so that the tests and the
// benchmark use them as they are.
//
// A triangle is named by its block and its place in it, packed in one
// number: block * 65536 + triangle (a block holds fewer than 65,536).

const kLeafSize = 8;         // triangles in a leaf at most
const kMortonBits = 10;      // of each axis
const kTriangleBits = 16;

// Spreads the ten bits of v two places apart.
function spread(v) {
  v = (v | (v << 16)) & 0x030000ff;
  v = (v | (v << 8)) & 0x0300f00f;
  v = (v | (v << 4)) & 0x030c30c3;
  v = (v | (v << 2)) & 0x09249249;
  return v;
}

// Sorts keys (30 bits each) with values alongside, in three passes of ten
// bits; returns the sorted pair.
function radixSort(keys, values) {
  let [k0, v0] = [keys, values];
  let [k1, v1] = [new Uint32Array(keys.length), new Uint32Array(values.length)];
  const counts = new Uint32Array(1 << 10);
  for (let shift = 0; shift < 30; shift += 10) {
    counts.fill(0);
    for (let i = 0; i < k0.length; i++) counts[(k0[i] >>> shift) & 1023]++;
    let sum = 0;
    for (let b = 0; b < 1024; b++) {
      const c = counts[b];
      counts[b] = sum;
      sum += c;
    }
    for (let i = 0; i < k0.length; i++) {
      const at = counts[(k0[i] >>> shift) & 1023]++;
      k1[at] = k0[i];
      v1[at] = v0[i];
    }
    [k0, k1] = [k1, k0];
    [v0, v1] = [v1, v0];
  }
  return [k0, v0];
}

// The index of the triangles of blocks, each a Float32Array of positions
// (three vertices of three numbers a triangle). A triangle with a number
// that is not finite is left out: nothing can point at it.
export function makeIndex(blocks) {
  let n = 0;
  for (const positions of blocks) n += Math.floor(positions.length / 9);
  const refs = new Uint32Array(n);
  const centres = new Float32Array(3 * n);
  let count = 0;
  let [lowX, lowY, lowZ, highX, highY, highZ] = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  blocks.forEach((positions, block) => {
    const triangles = Math.floor(positions.length / 9);
    if (triangles >= 1 << kTriangleBits) throw new Error("a block of the view holds too many triangles");
    for (let t = 0; t < triangles; t++) {
      const p = 9 * t;
      const x = positions[p] + positions[p + 3] + positions[p + 6];
      const y = positions[p + 1] + positions[p + 4] + positions[p + 7];
      const z = positions[p + 2] + positions[p + 5] + positions[p + 8];
      // Not finite if any of the nine is not.
      if (!Number.isFinite(x - x + y - y + z - z)) continue;
      centres[3 * count] = x;
      centres[3 * count + 1] = y;
      centres[3 * count + 2] = z;
      if (x < lowX) lowX = x;
      if (x > highX) highX = x;
      if (y < lowY) lowY = y;
      if (y > highY) highY = y;
      if (z < lowZ) lowZ = z;
      if (z > highZ) highZ = z;
      refs[count++] = block * (1 << kTriangleBits) + t;
    }
  });
  // The centres (three times over) in cells of 1024 along each axis.
  const cells = (1 << kMortonBits) - 1;
  const scaleX = highX > lowX ? cells / (highX - lowX) : 0;
  const scaleY = highY > lowY ? cells / (highY - lowY) : 0;
  const scaleZ = highZ > lowZ ? cells / (highZ - lowZ) : 0;
  const codes = new Uint32Array(count);
  for (let i = 0; i < count; i++) {
    const cx = Math.min(cells, Math.max(0, Math.floor((centres[3 * i] - lowX) * scaleX)));
    const cy = Math.min(cells, Math.max(0, Math.floor((centres[3 * i + 1] - lowY) * scaleY)));
    const cz = Math.min(cells, Math.max(0, Math.floor((centres[3 * i + 2] - lowZ) * scaleZ)));
    codes[i] = (spread(cx) << 2) | (spread(cy) << 1) | spread(cz);
  }
  const [sortedCodes, sortedRefs] = radixSort(codes, refs.subarray(0, count));

  // Nodes: bounds (min x, y, z, max x, y, z), and two numbers: an inner
  // node's children, or for a leaf -1 - its first triangle and its count.
  let capacity = Math.max(16, Math.ceil(count / 2));
  let bounds = new Float32Array(6 * capacity);
  let kids = new Int32Array(2 * capacity);
  let nodes = 0;
  const newNode = () => {
    if (nodes === capacity) {
      capacity *= 2;
      const moreBounds = new Float32Array(6 * capacity);
      moreBounds.set(bounds);
      const moreKids = new Int32Array(2 * capacity);
      moreKids.set(kids);
      [bounds, kids] = [moreBounds, moreKids];
    }
    return nodes++;
  };
  // Where the range [lo, hi) splits: where its codes' highest differing bit
  // turns, or its middle when they are all the same.
  const split = (lo, hi) => {
    const first = sortedCodes[lo];
    const last = sortedCodes[hi - 1];
    if (first === last) return (lo + hi) >>> 1;
    const prefix = Math.clz32(first ^ last);
    let [a, b] = [lo, hi - 1];  // the code at a shares more than prefix bits with first; at b, fewer
    while (b - a > 1) {
      const mid = (a + b) >>> 1;
      if (Math.clz32(first ^ sortedCodes[mid]) > prefix) a = mid;
      else b = mid;
    }
    return b;
  };
  const build = (lo, hi) => {
    const node = newNode();
    const b = 6 * node;
    if (hi - lo <= kLeafSize) {
      kids[2 * node] = -1 - lo;
      kids[2 * node + 1] = hi - lo;
      let [x0, y0, z0, x1, y1, z1] = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
      for (let i = lo; i < hi; i++) {
        const ref = sortedRefs[i];
        const positions = blocks[ref >>> kTriangleBits];
        const p = 9 * (ref & 0xffff);
        for (let k = p; k < p + 9; k += 3) {
          const x = positions[k];
          const y = positions[k + 1];
          const z = positions[k + 2];
          if (x < x0) x0 = x;
          if (x > x1) x1 = x;
          if (y < y0) y0 = y;
          if (y > y1) y1 = y;
          if (z < z0) z0 = z;
          if (z > z1) z1 = z;
        }
      }
      bounds[b] = x0;
      bounds[b + 1] = y0;
      bounds[b + 2] = z0;
      bounds[b + 3] = x1;
      bounds[b + 4] = y1;
      bounds[b + 5] = z1;
      return node;
    }
    const middle = split(lo, hi);
    const left = build(lo, middle);
    const right = build(middle, hi);
    kids[2 * node] = left;
    kids[2 * node + 1] = right;
    for (let axis = 0; axis < 3; axis++) {
      bounds[b + axis] = Math.min(bounds[6 * left + axis], bounds[6 * right + axis]);
      bounds[b + 3 + axis] = Math.max(bounds[6 * left + 3 + axis], bounds[6 * right + 3 + axis]);
    }
    return node;
  };
  if (count > 0) build(0, count);
  return { blocks, refs: sortedRefs, bounds: bounds.subarray(0, 6 * nodes), kids: kids.subarray(0, 2 * nodes), nodes };
}

// Deep enough for any tree built here: 30 bits of code, then halving a run
// of equal codes.
const kStackSize = 128;

// The first triangle that the ray from origin along direction (a unit
// vector) meets, either side, at a distance above near: {block, triangle,
// distance}, or null.
export function raycast(index, origin, direction, near = 0) {
  if (index.nodes === 0) return null;
  const { bounds, kids, refs, blocks } = index;
  const [ox, oy, oz] = origin;
  const [dx, dy, dz] = direction;
  const [ix, iy, iz] = [1 / dx, 1 / dy, 1 / dz];
  let best = Infinity;
  let bestRef = -1;
  // The distance at which the ray enters the node's box, or Infinity where
  // it misses it or meets it only beyond the best hit.
  const enter = (node) => {
    const b = 6 * node;
    let t1 = (bounds[b] - ox) * ix;
    let t2 = (bounds[b + 3] - ox) * ix;
    let lo = Math.min(t1, t2);
    let hi = Math.max(t1, t2);
    t1 = (bounds[b + 1] - oy) * iy;
    t2 = (bounds[b + 4] - oy) * iy;
    lo = Math.max(lo, Math.min(t1, t2));
    hi = Math.min(hi, Math.max(t1, t2));
    t1 = (bounds[b + 2] - oz) * iz;
    t2 = (bounds[b + 5] - oz) * iz;
    lo = Math.max(lo, Math.min(t1, t2));
    hi = Math.min(hi, Math.max(t1, t2));
    // A ray along a face of the box gives not-a-number: taken as a hit.
    if (Number.isNaN(lo) || Number.isNaN(hi)) return Math.max(0, near);
    return hi >= Math.max(lo, near) && lo < best ? Math.max(lo, near) : Infinity;
  };
  const stack = new Int32Array(kStackSize);
  let top = 0;
  if (enter(0) < Infinity) stack[top++] = 0;
  while (top > 0) {
    const node = stack[--top];
    if (enter(node) === Infinity) continue;
    const first = kids[2 * node];
    if (first >= 0) {
      const second = kids[2 * node + 1];
      const [a, b] = [enter(first), enter(second)];
      // The nearer child is looked at first.
      if (a <= b) {
        if (b < Infinity) stack[top++] = second;
        if (a < Infinity) stack[top++] = first;
      } else {
        if (a < Infinity) stack[top++] = first;
        stack[top++] = second;
      }
      continue;
    }
    const start = -1 - first;
    const end = start + kids[2 * node + 1];
    for (let i = start; i < end; i++) {
      const ref = refs[i];
      const positions = blocks[ref >>> kTriangleBits];
      const p = 9 * (ref & 0xffff);
      const ax = positions[p];
      const ay = positions[p + 1];
      const az = positions[p + 2];
      const e1x = positions[p + 3] - ax;
      const e1y = positions[p + 4] - ay;
      const e1z = positions[p + 5] - az;
      const e2x = positions[p + 6] - ax;
      const e2y = positions[p + 7] - ay;
      const e2z = positions[p + 8] - az;
      const px = dy * e2z - dz * e2y;
      const py = dz * e2x - dx * e2z;
      const pz = dx * e2y - dy * e2x;
      const det = e1x * px + e1y * py + e1z * pz;
      if (det === 0) continue;
      const inverse = 1 / det;
      const sx = ox - ax;
      const sy = oy - ay;
      const sz = oz - az;
      const u = (sx * px + sy * py + sz * pz) * inverse;
      if (u < 0 || u > 1) continue;
      const qx = sy * e1z - sz * e1y;
      const qy = sz * e1x - sx * e1z;
      const qz = sx * e1y - sy * e1x;
      const v = (dx * qx + dy * qy + dz * qz) * inverse;
      if (v < 0 || u + v > 1) continue;
      const t = (e2x * qx + e2y * qy + e2z * qz) * inverse;
      if (t > near && t < best) {
        best = t;
        bestRef = ref;
      }
    }
  }
  return bestRef < 0 ? null : { block: bestRef >>> kTriangleBits, triangle: bestRef & 0xffff, distance: best };
}

// The vertex whose picture is nearest to the point (x, y) of the screen, in
// pixels, among those inside the picture: matrix (sixteen numbers, by
// columns) takes a position to clip space, the picture is width by height
// pixels, and (x, y) goes from -1 to 1, up and right. {block, vertex,
// pixels}, or null where no vertex is in the picture.
export function nearestOnScreen(index, matrix, x, y, width, height) {
  if (index.nodes === 0) return null;
  const { bounds, kids, refs, blocks } = index;
  const m = matrix;
  const px = ((x + 1) / 2) * width;
  const py = ((y + 1) / 2) * height;
  let best = Infinity;  // squared pixels
  let found = null;
  // No vertex of the node in the picture can be nearer than this (squared
  // pixels): Infinity where its box is wholly outside the picture (every
  // corner beyond one side of the view's frustum), else the distance to the
  // box that its corners' pictures span, or 0 where a corner is behind the
  // camera.
  const bound = (node) => {
    const b = 6 * node;
    let [left, right, bottom, top] = [Infinity, -Infinity, Infinity, -Infinity];
    let outside = 63;  // the sides of the frustum that every corner is beyond
    let behind = false;
    for (let corner = 0; corner < 8; corner++) {
      const cx = bounds[b + (corner & 1 ? 3 : 0)];
      const cy = bounds[b + (corner & 2 ? 4 : 1)];
      const cz = bounds[b + (corner & 4 ? 5 : 2)];
      const sx = m[0] * cx + m[4] * cy + m[8] * cz + m[12];
      const sy = m[1] * cx + m[5] * cy + m[9] * cz + m[13];
      const sz = m[2] * cx + m[6] * cy + m[10] * cz + m[14];
      const w = m[3] * cx + m[7] * cy + m[11] * cz + m[15];
      outside &= (sx < -w ? 1 : 0) | (sx > w ? 2 : 0) | (sy < -w ? 4 : 0) | (sy > w ? 8 : 0) |
        (sz < -w ? 16 : 0) | (sz > w ? 32 : 0);
      if (!(w > 0)) {
        behind = true;
        continue;
      }
      const px1 = ((sx / w + 1) / 2) * width;
      const py1 = ((sy / w + 1) / 2) * height;
      if (px1 < left) left = px1;
      if (px1 > right) right = px1;
      if (py1 < bottom) bottom = py1;
      if (py1 > top) top = py1;
    }
    if (outside !== 0) return Infinity;
    if (behind) return 0;
    const ddx = Math.max(left - px, 0, px - right);
    const ddy = Math.max(bottom - py, 0, py - top);
    return ddx * ddx + ddy * ddy;
  };
  const stack = new Int32Array(kStackSize);
  const stackBound = new Float64Array(kStackSize);
  let top = 0;
  stack[top] = 0;
  stackBound[top++] = bound(0);
  while (top > 0) {
    top--;
    const node = stack[top];
    if (stackBound[top] >= best) continue;
    const first = kids[2 * node];
    if (first >= 0) {
      const second = kids[2 * node + 1];
      const [a, b] = [bound(first), bound(second)];
      const [near, far, nearBound, farBound] = a <= b ? [first, second, a, b] : [second, first, b, a];
      if (farBound < best) {
        stack[top] = far;
        stackBound[top++] = farBound;
      }
      if (nearBound < best) {
        stack[top] = near;
        stackBound[top++] = nearBound;
      }
      continue;
    }
    const start = -1 - first;
    const end = start + kids[2 * node + 1];
    for (let i = start; i < end; i++) {
      const ref = refs[i];
      const positions = blocks[ref >>> kTriangleBits];
      const t = ref & 0xffff;
      for (let k = 0; k < 3; k++) {
        const p = 9 * t + 3 * k;
        const [vx, vy, vz] = [positions[p], positions[p + 1], positions[p + 2]];
        const w = m[3] * vx + m[7] * vy + m[11] * vz + m[15];
        if (!(w > 0)) continue;
        const nx = (m[0] * vx + m[4] * vy + m[8] * vz + m[12]) / w;
        const ny = (m[1] * vx + m[5] * vy + m[9] * vz + m[13]) / w;
        const nz = (m[2] * vx + m[6] * vy + m[10] * vz + m[14]) / w;
        if (nx < -1 || nx > 1 || ny < -1 || ny > 1 || nz < -1 || nz > 1) continue;
        const ddx = ((nx + 1) / 2) * width - px;
        const ddy = ((ny + 1) / 2) * height - py;
        const d = ddx * ddx + ddy * ddy;
        if (d < best) {
          best = d;
          found = { block: ref >>> kTriangleBits, vertex: 3 * t + k };
        }
      }
    }
  }
  return found && { ...found, pixels: Math.sqrt(best) };
}
