// Names for the zip that unpack as the files they name, everywhere. Each
// part of a path keeps its place; within a part, the characters that Windows
// does not allow in a name or takes as a path, and control characters,
// become "_", as do parts "." and "..". A path already taken, in any letter
// case or Unicode form, gets " (2)", " (3)" and so on before its extension.
export function zipNames(paths) {
  const taken = new Set();
  const key = (name) => name.normalize("NFC").toLowerCase();
  return paths.map((original) => {
    const name = original.split("/")
      .map((part) => (part === "." || part === ".." ? "_" : part.replace(/[\x00-\x1f\x7f\\:*?"<>|]/g, "_")))
      .join("/");
    const slash = name.lastIndexOf("/") + 1;
    const dot = name.lastIndexOf(".");
    const stem = dot > slash ? name.slice(0, dot) : name;
    const extension = dot > slash ? name.slice(dot) : "";
    let candidate = name;
    for (let k = 2; taken.has(key(candidate)); ++k) candidate = `${stem} (${k})${extension}`;
    taken.add(key(candidate));
    return candidate;
  });
}
