// Bundles each of the page's entry points with the pinned esbuild, from the
// npm folder of the build, into one plain script (an IIFE) that imports
// nothing: the page's script, its three workers, and the view's 3D scene.
// The libraries the bundles import ("fflate", "three") are the ones that the
// lockfile pins, in the build's npm folder, wherever else a copy may be
// installed; the converter's loaders and its modules' bytes come from the
// Emscripten build, under names of their own:
//   "quorvel:converter", "quorvel:converter-plain"  the loaders (CommonJS)
//   "quorvel:converter-bytes"  {kConverterModule, kConverterModulePlain},
//                              each module's bytes as base64
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");

// The entry points: the bundle's name, its module, the name under which the
// bundle hands over its exports, if it does, and how it is minified: wholly,
// or "whitespace" alone (the converter's loaders come minified, and would be
// spelled out again), or not at all, so that the page's own code reads as
// written.
export const kEntries = [
  { name: "page", entry: "page/main.js" },
  { name: "convert-worker", entry: "workers/convert_worker.js", minify: "whitespace" },
  { name: "keeper-worker", entry: "workers/keeper_worker.js" },
  { name: "zip-worker", entry: "workers/zip_worker.js" },
  { name: "view-3d", entry: "view/scene.js", globalName: "quorvelScene", minify: true },
];

// Resolves the pinned libraries and the converter's names.
function pinned(modules, converter) {
  const npm = dirname(modules);
  const loaders = { "quorvel:converter": converter.loader, "quorvel:converter-plain": converter.plainLoader };
  return {
    name: "quorvel-pinned",
    setup(build) {
      build.onResolve({ filter: /^(fflate|three)$/ }, async (args) => {
        if (args.pluginData?.pinned) return undefined;
        const found = await build.resolve(args.path, { kind: args.kind, resolveDir: npm, pluginData: { pinned: true } });
        return found.errors.length > 0 ? { errors: found.errors } : { path: found.path };
      });
      build.onResolve({ filter: /^quorvel:converter(-plain)?$/ }, (args) => ({ path: resolve(loaders[args.path]) }));
      build.onResolve({ filter: /^quorvel:converter-bytes$/ }, (args) => ({ path: args.path, namespace: "quorvel" }));
      build.onLoad({ filter: /.*/, namespace: "quorvel" }, () => {
        const base64 = (path) => readFileSync(path).toString("base64");
        return {
          contents: `export const kConverterModule = "${base64(converter.module)}";\n` +
            `export const kConverterModulePlain = "${base64(converter.plainModule)}";\n`,
          loader: "js",
        };
      });
    },
  };
}

// Bundles every entry; resolves to {name: text}. modules is the build's
// node_modules folder; converter {loader, module, plainLoader, plainModule}
// the Emscripten build's files.
export async function bundleAll(modules, converter) {
  const esbuild = createRequire(join(modules, "esbuild", "package.json"))("esbuild");
  const texts = {};
  for (const { name, entry, globalName, minify = false } of kEntries) {
    const result = await esbuild.build({
      entryPoints: [join(web, entry)],
      bundle: true,
      write: false,
      minify: minify === true,
      minifyWhitespace: Boolean(minify),
      format: "iife",
      globalName,
      target: "es2020",
      charset: "ascii",
      legalComments: "eof",
      plugins: [pinned(modules, converter)],
      logLevel: "warning",
    });
    texts[name] = result.outputFiles[0].text;
  }
  return texts;
}
