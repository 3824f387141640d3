// The page for every user, in Chromium: axe-core (pinned) finds no violation
// of the accessibility rules it checks, with the page empty, with a model
// folder listed, after it was ported, with the question of Clear list open,
// and with a model open in the view. The test's own script is let in past
// the page's policy; the page itself is as it always is.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import {
  start, stop, openPage, closePage, settle, chooseTarget, clickConvert, item, modelFolder, fileUrl,
} from "./harness.mjs";

const axeSource = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

before(() => start({ webgl: true }));
after(stop);

// The violations axe finds in the page as it stands, in words.
async function violations(page) {
  await page.addScriptTag({ path: axeSource });
  // The rules axe runs by itself, and the experimental ones too (among them
  // label-content-name-mismatch: a control's name must hold its text).
  const found = await page.evaluate(async () => {
    const rules = Object.fromEntries(window.axe.getRules(["experimental"]).map(({ ruleId }) => [ruleId, { enabled: true }]));
    return (await window.axe.run(document, { rules, resultTypes: ["violations"] })).violations;
  });
  return found.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join("; ")})`);
}

test("axe finds no violation: empty, listed, ported, asking, viewing", async () => {
  const opened = await openPage(fileUrl, { bypassCSP: true });
  const { page } = opened;
  const seen = {};
  seen.empty = await violations(page);
  await page.getByLabel("Folder to convert").setInputFiles(modelFolder());
  await settle(page);
  seen.listed = await violations(page);
  await chooseTarget(page, "source");
  await clickConvert(page);
  await settle(page);
  seen.ported = await violations(page);
  await page.getByRole("button", { name: "Clear list", exact: true }).click();
  await page.getByRole("dialog").waitFor();
  seen.asking = await violations(page);
  await page.getByRole("button", { name: "Keep the list" }).click();
  await item(page, 2).getByRole("button", { name: "View" }).click();
  await page.waitForFunction(() => document.querySelector("#view").dataset.state === "shown");
  seen.viewing = await violations(page);
  assert.deepEqual(seen, { empty: [], listed: [], ported: [], asking: [], viewing: [] });
  await closePage(opened);
});
