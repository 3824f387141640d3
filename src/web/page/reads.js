// Reads slices of Blobs and Files for a worker that the browser lets read
// none itself (workers/slices.js): the worker names the blob and the slice,
// and the bytes go back to it without a copy, or word that they could not be
// read.

let asked = false;

// Whether a worker has asked the page to read for it: then every byte the
// workers take passes through this thread.
export const readsInPage = () => asked;

// Answers a worker's message if it asks for a read; returns whether it did.
export function answerRead(worker, message) {
  if (message.type !== "read") return false;
  asked = true;
  const { token, blob, start, end } = message;
  (start === undefined ? blob : blob.slice(start, end)).arrayBuffer().then(
    (bytes) => worker.postMessage({ readReply: token, bytes }, [bytes]),
    () => worker.postMessage({ readReply: token, failed: true }));
  return true;
}
