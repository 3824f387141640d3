// The names of the files in the zip of "Download all". Part of the page's
// script: build_page.mjs puts it before page.js.
"use strict";

// Names for the zip that unpack as the files they name, everywhere: the
// characters that Windows does not allow in a name, or takes as a path, and
// control characters become "_"; a name already taken, in any letter case or
// Unicode form, gets " (2)", " (3)" and so on before its extension.
function zipNames(names) {
  const taken = new Set();
  const key = (name) => name.normalize("NFC").toLowerCase();
  return names.map((original) => {
    const name = original.replace(/[\x00-\x1f\x7f\\/:*?"<>|]/g, "_");
    const dot = name.lastIndexOf(".");
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot) : "";
    let candidate = name;
    for (let k = 2; taken.has(key(candidate)); ++k) candidate = `${stem} (${k})${extension}`;
    taken.add(key(candidate));
    return candidate;
  });
}
