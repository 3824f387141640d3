// What the page says of each file and of the batch, in words a modeller
// reads: what a file is, what porting it to the target does with it, what a
// pass did, and the totals. Plain functions of plain values, so that the
// words are decided in one place.

// The targets: the engine's name, the console switch that converts toward
// it, and the flavour of its files.
export const kTargets = {
  source: { name: "Source", switch: "-hl", flavour: "source" },
  hl1: { name: "HL1", switch: "-source", flavour: "hl1" },
};
const kFlavourName = { hl1: "HL1", source: "Source" };
const kDirectionText = { "-hl": "from HL1 to Source", "-source": "from Source to HL1" };
// Models: the files with vertex lines of either flavour.
export const isModel = (flavour) => flavour === "hl1" || flavour === "source" || flavour === "mixed";

export function formatCount(n) {
  return n.toLocaleString("en-US");
}

export function formatBytes(n) {
  return `${formatCount(n)} bytes`;
}

export function plural(n, one, many) {
  return `${formatCount(n)} ${n === 1 ? one : many}`;
}

// A weight as a short decimal: at most six places, as the file writes them.
export function formatWeight(w) {
  return String(Number(w.toFixed(6)));
}

// What an examined file is: {flavour, hl1Lines, sourceLines, tenNumberLines}.
export function flavourText({ flavour, hl1Lines, sourceLines, tenNumberLines }) {
  switch (flavour) {
    case "hl1": return `HL1 reference file: ${plural(hl1Lines, "vertex line", "vertex lines")}`;
    case "source": return `Source reference file: ${plural(sourceLines, "vertex line", "vertex lines")}`;
    case "mixed":
      return `Mixed: ${plural(hl1Lines, "HL1 vertex line", "HL1 vertex lines")}, ` +
        `${plural(sourceLines, "Source vertex line", "Source vertex lines")}`;
    case "none": return "No triangles: an animation, or an SMD file without a mesh";
    case "empty": return "Empty file";
    case "not-text": return "Not a text file";
    default:
      return tenNumberLines > 0
        ? `Neither flavour: its vertex lines have ten numbers (Source vertex lines without links; ${plural(tenNumberLines, "line", "lines")})`
        : "Neither flavour: no line of its triangles reads as a vertex line";
  }
}

// What a run toward target will do with an examined model file; null where
// there is nothing to say yet.
export function planText(flavour, target) {
  if (!flavour || !target) return null;
  const { name, switch: option } = kTargets[target];
  if (flavour === kTargets[target].flavour) return `Already ${name}: kept as it is.`;
  if (isModel(flavour)) return `To be converted to ${name} (as with ${option}).`;
  return "Copied as it is: nothing in it to convert.";
}

// What a file kept or copied says once the run has taken it.
export function keptText(flavour) {
  return `Already ${kFlavourName[flavour]}: kept as it is.`;
}

export function copiedText(flavour) {
  switch (flavour) {
    case "none": return "No triangles: copied as it is.";
    case "neither": return "Neither flavour: copied as it is.";
    case "empty": return "Empty file: copied as it is.";
    case "not-text": return "Not a text file: copied as it is.";
    // The group of other files says it for them all.
    default: return "";
  }
}

// Why a result was queued again after a change of target.
export function againText(target) {
  return `Its result was not ${kTargets[target].name}: queued again to be ported to ${kTargets[target].name}.`;
}

// What one pass did: {direction, rewritten, blended, dropped}, from a file
// of flavour (a mixed file keeps the lines already of the target's flavour).
export function passReport(counts, flavour) {
  const { direction, rewritten, blended, dropped } = counts;
  const from = direction === "-hl" ? "HL1" : "Source";
  if (rewritten === 0) {
    return `Nothing rewritten ${kDirectionText[direction]}: no line reads as ${from === "HL1" ? "an HL1" : "a Source"} vertex line.`;
  }
  let text = `Converted ${kDirectionText[direction]}: ${plural(rewritten, `${from} vertex line`, `${from} vertex lines`)} rewritten`;
  text += flavour === "mixed" ? `; the lines already ${from === "HL1" ? "Source" : "HL1"} were kept.` : ".";
  if (direction === "-source") {
    text += blended === 0
      ? " Every vertex was on one bone: no weight dropped."
      : ` ${plural(blended, "vertex", "vertices")} had weight on more than one bone; each now follows only its heaviest bone.` +
        ` The most weight dropped from one vertex: ${formatWeight(dropped)}.`;
  }
  return text;
}

// The summary line of the batch, from the listed records and the target.
export function summaryText(records, target) {
  const count = (status) => records.filter((r) => r.status === status).length;
  const converted = records.filter((r) => r.status === "converted");
  const rewritten = converted.reduce((sum, r) => sum + r.counts.rewritten, 0);
  const blended = converted.reduce((sum, r) => sum + (r.counts.blended || 0), 0);
  const dropped = converted.reduce((most, r) => Math.max(most, r.counts.dropped || 0), 0);
  const failed = records.filter((r) => r.status === "failed").map((r) => r.path);
  const left = count("waiting") + count("cancelled");
  let convertedText = `${formatCount(converted.length)} converted`;
  if (converted.length > 0) {
    const from = ["hl1", "source", "mixed"].map((flavour) => [flavour, converted.filter((r) => r.flavour === flavour).length])
      .filter(([, n]) => n > 0)
      .map(([flavour, n]) => `${formatCount(n)} from ${flavour === "mixed" ? "mixed files" : kFlavourName[flavour]}`);
    convertedText += ` (${from.join(", ")}; ${plural(rewritten, "vertex line", "vertex lines")} rewritten`;
    if (blended > 0) convertedText += `; ${plural(blended, "vertex", "vertices")} lost weight, at most ${formatWeight(dropped)}`;
    convertedText += ")";
  }
  const parts = [convertedText, `${formatCount(count("kept"))} kept`, `${formatCount(count("copied"))} copied`,
    // The files that failed are named here too, since this line is read out.
    `${formatCount(failed.length)} failed${failed.length > 0 ? ` (${failed.join(", ")})` : ""}`,
    `${formatCount(count("cancelled"))} cancelled`];
  const head = target ? `Port to ${kTargets[target].name}: ` : "No target chosen: ";
  return `${head}${parts.join(", ")}; ${formatCount(left)} to convert.`;
}
