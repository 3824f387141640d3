// What the page says of each file and of the batch, in words a modeller
// reads: its flavour, what a pass did, and the totals. Plain functions of
// plain values, so that the words are decided in one place.

export const kDirectionText = { "-hl": "from HL1 to Source", "-source": "from Source to HL1" };
const kFlavourOf = { "-hl": "hl1", "-source": "source" };
const kFlavourName = { hl1: "HL1", source: "Source" };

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

// The flavour as the list shows it, once the file has been examined.
export function flavourText(flavour, tenNumberLines) {
  switch (flavour) {
    case "hl1": return "HL1 reference file";
    case "source": return "Source reference file";
    case "none": return "No triangles: an animation, or not a reference file";
    default:
      return tenNumberLines > 0
        ? `Neither flavour: its vertex lines have ten numbers (Source vertex lines without links; ${plural(tenNumberLines, "line", "lines")})`
        : "Neither flavour: no line of its triangles reads as a vertex line";
  }
}

// A file that "Each file by its flavour" leaves as it is.
export const kSkippedText = "Not converted: there is nothing in it to rewrite. A fixed direction would change only its line ends.";

// What converting a file of this flavour in this direction will do, when
// that is not a plain conversion; null when it is.
export function directionWarning(flavour, direction) {
  if (!flavour || direction === "auto") {
    return flavour === "none" || flavour === "neither" ? "Not converted by its flavour: there is nothing to rewrite." : null;
  }
  if (flavour === kFlavourOf[direction]) return null;
  if (flavour === "none" || flavour === "neither") {
    return `Converting ${kDirectionText[direction]} rewrites nothing here: only the line ends change.`;
  }
  return `This is a ${kFlavourName[flavour]} file: converting it ${kDirectionText[direction]} rewrites none of its vertex lines.`;
}

// What one pass did: {direction, rewritten, blended, dropped}.
export function passReport(counts) {
  const { direction, rewritten, blended, dropped } = counts;
  if (rewritten === 0) {
    const from = direction === "-hl" ? "an HL1" : "a Source";
    return `Nothing rewritten ${kDirectionText[direction]}: no line reads as ${from} vertex line, so only the line ends changed (to CR LF).`;
  }
  let text = `Converted ${kDirectionText[direction]}: ${plural(rewritten, "vertex line", "vertex lines")} rewritten.`;
  if (direction === "-source") {
    text += blended === 0
      ? " Every vertex was on one bone: no weight dropped."
      : ` ${plural(blended, "vertex", "vertices")} had weight on more than one bone; each now follows only its heaviest bone.` +
        ` The most weight dropped from one vertex: ${formatWeight(dropped)}.`;
  }
  return text;
}

// The summary line of the batch, from the listed records.
export function summaryText(entries) {
  const count = (status) => entries.filter((e) => e.status === status).length;
  const done = entries.filter((e) => e.status === "done");
  const rewritten = done.reduce((sum, e) => sum + e.counts.rewritten, 0);
  const blended = done.reduce((sum, e) => sum + (e.counts.blended || 0), 0);
  const dropped = done.reduce((most, e) => Math.max(most, e.counts.dropped || 0), 0);
  const failed = entries.filter((e) => e.status === "failed").map((e) => e.path);
  const left = count("waiting") + count("cancelled");
  const parts = [];
  let converted = `${formatCount(done.length)} converted`;
  if (done.length > 0) {
    converted += ` (${plural(rewritten, "vertex line", "vertex lines")} rewritten`;
    if (blended > 0) converted += `; ${plural(blended, "vertex", "vertices")} lost weight, at most ${formatWeight(dropped)}`;
    converted += ")";
  }
  parts.push(converted);
  if (count("unchanged") > 0) parts.push(`${formatCount(count("unchanged"))} with nothing rewritten`);
  if (count("skipped") > 0) parts.push(`${formatCount(count("skipped"))} not converted`);
  // The files that failed are named here too, since this line is read out.
  parts.push(`${formatCount(failed.length)} failed${failed.length > 0 ? ` (${failed.join(", ")})` : ""}`);
  parts.push(`${formatCount(left)} to convert.`);
  return parts.join(", ");
}
