// The keeper of the converter's output: keeps each output as a list of Blob
// parts, which the browser holds apart from the page's memory. Making a Blob
// copies its bytes, so this is done in a worker of its own, beside the
// conversion, not in its way.
//
// In:  from the conversion workers, through the page: {id, part, size},
//      {id, finish: true} or {id, discard: true}.
// Out: to the page, {id, type: "done", blob} for each whole output.

// The keeper in a scope {Blob, postMessage}: {onmessage, held()}, held the
// number of outputs it still gathers.
export function makeKeeper(scope) {
  const outputs = new Map();  // id -> the Blob parts so far

  function onPart({ id, part, size, finish, discard }) {
    if (!outputs.has(id)) outputs.set(id, []);
    const parts = outputs.get(id);
    if (part) parts.push(new scope.Blob([new Uint8Array(part, 0, size)]));
    if (finish) scope.postMessage({ id, type: "done", blob: new scope.Blob(parts, { type: "application/octet-stream" }) });
    if (finish || discard) outputs.delete(id);
  }

  return {
    onmessage(event) {
      onPart(event.data);
    },
    held: () => outputs.size,
  };
}
