// The page's structure: every script under src/web/ (the build scripts and
// the converter's Emscripten library aside) is an ES module that imports or
// exports, each relative import names a module that exists, and no module
// needs, through its imports, itself: a cycle would make the order in which
// the bundle runs them a matter of chance.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { root } from "./stand_ins.mjs";

const web = path.join(root, "src/web");
const kNotModules = ["build", "converter"];

function modules() {
  const found = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const at = path.join(folder, entry.name);
      if (entry.isDirectory()) {
        if (!(folder === web && kNotModules.includes(entry.name))) walk(at);
      } else if (entry.name.endsWith(".js")) {
        found.push(at);
      }
    }
  };
  walk(web);
  return found.sort();
}

// The modules that file imports by relative path, as absolute paths.
function importsOf(file, text) {
  const specifiers = [...text.matchAll(/^\s*(?:import|export)\s[^;]*?from\s+"([^"]+)"/gm)].map((m) => m[1]);
  return specifiers.filter((s) => s.startsWith(".")).map((s) => path.resolve(path.dirname(file), s));
}

test("every script of the page is a module that imports or exports, and its imports are there", () => {
  const files = modules();
  assert.ok(files.length > 10, `only ${files.length} modules found under ${web}`);
  for (const file of files) {
    const text = fs.readFileSync(file, "utf8");
    const name = path.relative(web, file);
    assert.match(text, /^(import|export) /m, `${name} neither imports nor exports`);
    assert.doesNotMatch(text, /^"use strict";/m, `${name} is a plain script`);
    for (const imported of importsOf(file, text)) {
      assert.ok(fs.existsSync(imported), `${name} imports ${path.relative(web, imported)}, which is not there`);
    }
  }
});

test("no module needs itself through its imports", () => {
  const graph = new Map(modules().map((file) => [file, importsOf(file, fs.readFileSync(file, "utf8"))]));
  const done = new Set();
  const walk = (file, trail) => {
    if (trail.includes(file)) {
      assert.fail(`an import cycle: ${[...trail.slice(trail.indexOf(file)), file].map((f) => path.relative(web, f)).join(" -> ")}`);
    }
    if (done.has(file)) return;
    for (const next of graph.get(file) ?? []) walk(next, [...trail, file]);
    done.add(file);
  };
  for (const file of graph.keys()) walk(file, []);
});
