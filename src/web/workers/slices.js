// How a worker reads the bytes of a Blob or File. Most browsers let a worker
// read them at once with FileReaderSync. Some refuse every read in a worker
// (WebKit, for a page opened from disk, whose origin is "null": even a Blob
// that the worker made itself cannot be read), while the page itself still
// reads them. The worker finds out at its start, by reading a Blob of one
// byte that it makes; where that fails, each slice is read by the page
// (page/reads.js), which hands the bytes over:
//   to the page:   {type: "read", token, blob, start, end}
//   back:          {readReply: token, bytes} or {readReply: token, failed: true}
// start and end undefined read the whole blob.

// The reads of a worker whose scope is {FileReaderSync, Blob, postMessage}:
// {readsInPage, readSlice, takeReadReply}.
export function makeSliceReads(scope) {
  const readsInPage = (() => {
    try {
      return new scope.FileReaderSync().readAsArrayBuffer(new scope.Blob([new Uint8Array([42])])).byteLength !== 1;
    } catch (error) {
      return true;
    }
  })();
  const sliceReader = readsInPage ? null : new scope.FileReaderSync();
  const waiting = new Map();  // token -> {resolve, reject}
  let nextToken = 1;

  return {
    readsInPage,
    // The bytes of blob from start to end, as an ArrayBuffer, or a promise
    // of them where the page reads them; throws, or rejects, when they
    // cannot be read.
    readSlice(blob, start, end) {
      const part = start === undefined ? blob : blob.slice(start, end);
      if (!readsInPage) return sliceReader.readAsArrayBuffer(part);
      const token = nextToken++;
      return new Promise((resolve, reject) => {
        waiting.set(token, { resolve, reject });
        scope.postMessage({ type: "read", token, blob, start, end });
      });
    },
    // Takes the page's answer to a read; returns whether message was one.
    takeReadReply(message) {
      const read = waiting.get(message.readReply);
      if (!read) return false;
      waiting.delete(message.readReply);
      if (message.failed) read.reject(new Error("the page could not read the file"));
      else read.resolve(message.bytes);
      return true;
    },
  };
}
