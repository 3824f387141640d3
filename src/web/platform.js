// The web platform layer: the two functions through which the converter
// reads its input and writes its output. The worker sets Module.readInput
// and Module.writeOutput before each conversion; both work on the module's
// memory as it is at the call, since it may have grown since the last one.
mergeInto(LibraryManager.library, {
  quorvel_web_read: function (buffer, capacity) {
    return Module.readInput(HEAPU8, buffer, capacity);
  },
  quorvel_web_write: function (data, size) {
    return Module.writeOutput(HEAPU8.subarray(data, data + size)) ? 1 : 0;
  },
});
