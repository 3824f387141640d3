// The view's colours and what they stand for: a colour for each bone, a
// ramp from grey (no weight lost) to red (half of a vertex's weight or more
// lost), and the tallies the view gives in words. Plain functions of plain
// values; the mesh is as the worker sends it: {blocks: [{positions,
// normals, bones, dropped}], nodes: [[bone, name]]}.
// The ramp's ends, which page.css's .scale draws too.
const kNoLoss = [153, 153, 153];
const kFullLoss = [224, 24, 24];
const kFullLossFrom = 0.5;
// Bones outside the one pointed at, in the legend, are drawn in one dark
// grey, so that the bone shown stands out in its own colours however small
// it is.
const kDimmed = [52, 56, 63];
// How many bones the list of the heaviest losses names.
const kLossesListed = 5;

// The colour of a vertex that loses weight w, [r, g, b] from 0 to 255.
function lossColour(w) {
  const t = w > 0 ? Math.min(1, w / kFullLossFrom) : 0;
  return kNoLoss.map((from, i) => Math.round(from + (kFullLoss[i] - from) * t));
}

// The colour of the bone at rank (its place among the bones that vertices
// follow, by number): hues a golden angle apart, so that bones next to one
// another in the list differ most, at two lightnesses in turn.
function boneColour(rank) {
  const hue = (210 + rank * 137.508) % 360;
  const lightness = rank % 2 === 0 ? 0.55 : 0.68;
  const saturation = 0.7;
  const a = saturation * Math.min(lightness, 1 - lightness);
  const channel = (n) => {
    const k = (n + hue / 30) % 12;
    return Math.round(255 * (lightness - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [channel(0), channel(8), channel(4)];
}

export const cssColour = ([r, g, b]) => `rgb(${r}, ${g}, ${b})`;

// What the view says of a mesh: each bone that vertices follow, by number,
// {bone, name, colour, vertices, losing, lost, most} (losing: its vertices
// that lose weight; lost: all they lose; most: the most one loses), the
// bones whose vertices lose the most, heaviest first, and named(bone): the
// bone's tally, or {bone, name} for a bone that no vertex follows.
export function tallyMesh(mesh) {
  const names = new Map();
  for (const [bone, name] of mesh.nodes) if (!names.has(bone)) names.set(bone, name);
  const tallies = new Map();
  for (const { bones, dropped } of mesh.blocks) {
    let last = null;
    for (let v = 0; v < bones.length; v++) {
      if (last === null || last.bone !== bones[v]) {
        last = tallies.get(bones[v]);
        if (!last) {
          last = { bone: bones[v], vertices: 0, losing: 0, lost: 0, most: 0 };
          tallies.set(bones[v], last);
        }
      }
      last.vertices++;
      const w = dropped[v];
      if (w > 0) {
        last.losing++;
        last.lost += w;
        if (w > last.most) last.most = w;
      }
    }
  }
  const bones = [...tallies.values()].sort((a, b) => a.bone - b.bone);
  bones.forEach((tally, rank) => {
    tally.name = names.has(tally.bone) ? names.get(tally.bone) : null;
    tally.colour = boneColour(rank);
  });
  const losses = bones.filter((b) => b.losing > 0).sort((a, b) => b.lost - a.lost || a.bone - b.bone).slice(0, kLossesListed);
  const named = (bone) => tallies.get(bone) ?? { bone, name: names.has(bone) ? names.get(bone) : null };
  return { bones, losses, named };
}

// Fills each block's colours (a Uint8Array of three a vertex) for the
// colouring, "bone" or "dropped"; with a bone to show, the vertices of the
// other bones are dimmed to one dark grey.
export function colourMesh(mesh, tally, colouring, shown = null) {
  const ofBone = new Map(tally.bones.map((b) => [b.bone, b.colour]));
  // The ramp in steps finer than a colour channel shows.
  const ramp = Array.from({ length: 1025 }, (_, i) => lossColour((i / 1024) * kFullLossFrom));
  for (const block of mesh.blocks) {
    const { bones, dropped } = block;
    if (!block.colours) block.colours = new Uint8Array(3 * bones.length);
    const colours = block.colours;
    for (let v = 0; v < bones.length; v++) {
      const w = dropped[v];
      const c = colouring === "bone" ? ofBone.get(bones[v])
        : ramp[w > 0 ? Math.min(1024, Math.round((w / kFullLossFrom) * 1024)) : 0];
      const d = shown !== null && bones[v] !== shown ? kDimmed : c;
      colours[3 * v] = d[0];
      colours[3 * v + 1] = d[1];
      colours[3 * v + 2] = d[2];
    }
  }
}

// A bone as the view names it: its number and its name from the nodes
// section, where it has one there.
export function boneLabel(tally) {
  return tally.name === null ? `${tally.bone} (not in the nodes section)` : `${tally.bone} \u201c${tally.name}\u201d`;
}
