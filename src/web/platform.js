// The web platform layer: the two functions through which the converter
// reads its input and writes its output. The worker sets Module.readInput
// and Module.writeOutput before each conversion; both work on the module's
// memory as it is at the call, since it may have grown since the last one.
//
// readInput returns the number of bytes it placed, or a promise when the
// bytes are not there yet (the page is still reading them for a worker that
// cannot read the file itself): the converter then sleeps through Asyncify,
// the worker goes on taking messages, and the read is made again once the
// promise settles. Where readInput answers at once, nothing sleeps.
mergeInto(LibraryManager.library, {
  quorvel_web_read: function (buffer, capacity) {
    return Asyncify.handleSleep((wakeUp) => {
      const placed = Module.readInput(HEAPU8, buffer, capacity);
      if (typeof placed === "number") {
        wakeUp(placed);
      } else {
        placed.then(() => {
          const again = Module.readInput(HEAPU8, buffer, capacity);
          wakeUp(typeof again === "number" ? again : -1);
        }, () => wakeUp(-1));
      }
    });
  },
  quorvel_web_write: function (data, size) {
    return Module.writeOutput(HEAPU8.subarray(data, data + size)) ? 1 : 0;
  },
});
