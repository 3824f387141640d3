// Gathers bytes that arrive in pieces of any size into parts of partSize
// bytes, so that what is handed on comes in few, large parts. handOver(part,
// size) takes each full part, and the last one, shorter, at finish; it
// returns the buffer to gather into next: the same one when it copied the
// bytes, a new one when it kept the buffer.
export function makeGatherer(partSize, handOver) {
  let part = null;  // made at the first byte, so that an empty output costs nothing
  let used = 0;
  return {
    write(bytes) {
      let from = 0;
      if (bytes.length > 0) part ??= new Uint8Array(partSize);
      while (from < bytes.length) {
        const n = Math.min(partSize - used, bytes.length - from);
        part.set(bytes.subarray(from, from + n), used);
        used += n;
        from += n;
        if (used === partSize) {
          part = handOver(part, used);
          used = 0;
        }
      }
    },
    finish() {
      if (used > 0) part = handOver(part, used);
      used = 0;
    },
  };
}
