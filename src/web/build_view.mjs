// Bundles the view's 3D scene (view_scene.js) with the parts of three.js
// that it uses into one plain script, minified, with three.js's licence
// kept: build_page.mjs puts it in the page as inert text, which the page
// starts when its first view opens. three.js is the one that the lockfile
// pins, from the npm folder of the build.
//
//   node build_view.mjs --modules <build>/npm/node_modules --out view_3d.js
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const name of ["modules", "out"]) {
  if (!args[name]) {
    console.error(`build_view.mjs: --${name} is missing`);
    process.exit(1);
  }
}

const modules = resolve(args.modules);
const esbuild = createRequire(join(modules, "esbuild", "package.json"))("esbuild");
// "three" is the build's copy, wherever else a copy may be installed.
const pinnedThree = {
  name: "pinned-three",
  setup(build) {
    build.onResolve({ filter: /^three$/ }, () => ({ path: join(modules, "three", "build", "three.module.js") }));
  },
};
await esbuild.build({
  entryPoints: [join(here, "view_scene.js")],
  bundle: true,
  minify: true,
  format: "iife",
  target: "es2020",
  charset: "ascii",
  legalComments: "eof",
  plugins: [pinnedThree],
  outfile: args.out,
  logLevel: "warning",
});
