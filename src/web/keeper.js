// The keeper worker: keeps each output as a list of Blob parts, which the
// browser holds apart from the page's memory. Making a Blob copies its
// bytes, so this is done here, beside the conversion, not in its way.
//
// In:  {converter} once: a MessagePort from the conversion worker, which
//      then sends {id, part, size}, {id, finish: true} or {id, discard: true}.
// Out: to the page, {id, type: "done", blob} for each whole output.
"use strict";

const outputs = new Map();  // id -> the Blob parts so far

function onPart({ id, part, size, finish, discard }) {
  if (!outputs.has(id)) outputs.set(id, []);
  const parts = outputs.get(id);
  if (part) parts.push(new Blob([new Uint8Array(part, 0, size)]));
  if (finish) postMessage({ id, type: "done", blob: new Blob(parts, { type: "application/octet-stream" }) });
  if (finish || discard) outputs.delete(id);
}

onmessage = (event) => {
  event.data.converter.onmessage = (message) => onPart(message.data);
};
