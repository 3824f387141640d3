// The WebAssembly converter of the conversion worker, in the build that this
// browser takes: the page carries it twice, with WebAssembly SIMD and
// without, each as its module's bytes and the loader that Emscripten made.

// The first build whose bytes the browser validates, from builds
// [[base64 bytes, loader]], and a maker of converters from it: each call
// resolves to a new converter, or rejects where none can be made.
// wasm is the scope's WebAssembly (or undefined where there is none).
export function converterMaker(builds, wasm = globalThis.WebAssembly) {
  const decode = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const [bytes, load] = builds.map(([base64, loader]) => [decode(base64), loader])
    .find(([moduleBytes]) => typeof wasm === "object" && wasm.validate(moduleBytes)) ?? [null, null];
  if (!load) return () => Promise.reject(new Error("no build of the converter runs here"));
  let compiled = null;  // the module, compiled once for every instance
  // The loader is handed an instance made here from the page's own bytes, so
  // that it fetches nothing; made at once, not through
  // WebAssembly.instantiate, whose promise WPE WebKit 2.38 at times never
  // settles in a worker, which left a file converting for good. A module
  // that cannot be made is refused.
  return () => {
    let refuse;
    const refused = new Promise((resolve, reject) => (refuse = reject));
    const loaded = load({
      instantiateWasm(imports, receiveInstance) {
        try {
          compiled ??= new wasm.Module(bytes);
          receiveInstance(new wasm.Instance(compiled, imports));
        } catch (error) {
          refuse(error);
        }
        return {};
      },
    });
    return Promise.race([loaded, refused]);
  };
}
