// The page's workers are made from its own text: each worker's script sits
// in the page as an inert script element, whose text becomes a blob: URL
// the first time a worker of that kind starts, so that the page needs no
// other file and its policy admits workers from its own blobs alone.
const urls = {};

// A new worker of kind: "convert-worker", "keeper-worker" or "zip-worker".
export function startWorker(kind) {
  if (!urls[kind]) {
    const source = document.getElementById(kind).textContent;
    urls[kind] = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  }
  return new Worker(urls[kind]);
}
