// The words the page says (src/web/page/reports.js), under Node.js: weights
// to their sixth decimal, what one pass did however many vertices lost
// weight, and the summary of a batch, cancelled files counted among those
// left to convert.
import { test } from "node:test";
import assert from "node:assert/strict";
import { formatWeight, passReport, summaryText } from "../../src/web/page/reports.js";

test("weights are shown to their sixth decimal, without trailing zeros", () => {
  // [weight, shown]; a weight is a single, shown as the file writes it.
  const cases = [
    [0, "0"], [1, "1"], [0.5, "0.5"], [0.25, "0.25"], [0.000001, "0.000001"], [0.0000004, "0"],
    [0.123456, "0.123456"], [Math.fround(0.123456), "0.123456"], [Math.fround(0.6), "0.6"], [0.999999, "0.999999"],
    [0.9999996, "1"], [2.5, "2.5"],
  ];
  for (const [weight, shown] of cases) assert.equal(formatWeight(weight), shown, String(weight));
});

test("what a pass did: lines rewritten, and for Source to HL1 the vertices that lost weight, one or many", () => {
  const hl = { direction: "-hl", rewritten: 1, blended: 0, dropped: 0 };
  const source = (blended, dropped) => ({ direction: "-source", rewritten: 6, blended, dropped });
  // [counts, flavour, text]
  const cases = [
    [hl, "hl1", "Converted from HL1 to Source: 1 HL1 vertex line rewritten."],
    [{ ...hl, rewritten: 1234 }, "mixed", "Converted from HL1 to Source: 1,234 HL1 vertex lines rewritten; the lines already Source were kept."],
    [source(0, 0), "source", "Converted from Source to HL1: 6 Source vertex lines rewritten. Every vertex was on one bone: no weight dropped."],
    [source(1, 0.25), "source", "Converted from Source to HL1: 6 Source vertex lines rewritten. 1 vertex had weight on more than one " +
      "bone; each now follows only its heaviest bone. The most weight dropped from one vertex: 0.25."],
    [source(4, Math.fround(0.6)), "source", "Converted from Source to HL1: 6 Source vertex lines rewritten. 4 vertices had weight on " +
      "more than one bone; each now follows only its heaviest bone. The most weight dropped from one vertex: 0.6."],
  ];
  for (const [counts, flavour, text] of cases) assert.equal(passReport(counts, flavour), text);
});

test("the summary counts every outcome, and cancelled files among those left to convert", () => {
  const record = (status, more = {}) => ({ status, path: `${status}.smd`, flavour: "hl1", counts: null, ...more });
  const converted = (flavour, rewritten, blended = 0, dropped = 0) =>
    record("converted", { flavour, counts: { direction: flavour === "hl1" ? "-hl" : "-source", rewritten, blended, dropped } });
  // [records, target, summary]
  const cases = [
    [[record("waiting"), record("waiting")], null, "No target chosen: 0 converted, 0 kept, 0 copied, 0 failed, 0 cancelled; 2 to convert."],
    [[converted("hl1", 10), converted("mixed", 5), record("kept"), record("copied"), record("copied")], "source",
      "Port to Source: 2 converted (1 from HL1, 1 from mixed files; 15 vertex lines rewritten), 1 kept, 2 copied, 0 failed, " +
      "0 cancelled; 0 to convert."],
    [[converted("source", 6, 4, 0.6), converted("source", 1, 1, 0.25)], "hl1",
      "Port to HL1: 2 converted (2 from Source; 7 vertex lines rewritten; 5 vertices lost weight, at most 0.6), 0 kept, " +
      "0 copied, 0 failed, 0 cancelled; 0 to convert."],
    [[record("cancelled"), record("cancelled"), record("waiting"), record("failed", { path: "a/bad.smd" })], "source",
      "Port to Source: 0 converted, 0 kept, 0 copied, 1 failed (a/bad.smd), 2 cancelled; 3 to convert."],
  ];
  for (const [records, target, summary] of cases) assert.equal(summaryText(records, target), summary);
});
