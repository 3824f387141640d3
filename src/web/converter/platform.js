// The web platform layer: the functions through which the converter reads
// its input and writes its output, and hands over the mesh of a file for the
// page's view. The worker sets Module.readInput and Module.writeOutput
// before each conversion, and Module.takeMeshBlock, Module.dropMeshBlocks
// and Module.takeNode before a mesh is read; all work on the module's memory as it is at the
// call, since it may have grown since the last one. What they are handed is
// a view of that memory, valid only during the call.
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
  quorvel_web_mesh_block: function (positions, normals, bones, dropped, linkEnds, linkBones, linkWeights, triangles) {
    const floats = (at, n) => HEAPF32.subarray(at >> 2, (at >> 2) + n);
    const vertices = 3 * triangles;
    const ends = HEAPU32.subarray(linkEnds >> 2, (linkEnds >> 2) + vertices);
    const links = vertices > 0 ? ends[vertices - 1] : 0;
    return Module.takeMeshBlock({
      positions: floats(positions, 3 * vertices),
      normals: floats(normals, 3 * vertices),
      bones: HEAP32.subarray(bones >> 2, (bones >> 2) + vertices),
      dropped: floats(dropped, vertices),
      linkEnds: ends,
      linkBones: HEAP32.subarray(linkBones >> 2, (linkBones >> 2) + links),
      linkWeights: floats(linkWeights, links),
    }) ? 1 : 0;
  },
  quorvel_web_mesh_drop: function () {
    Module.dropMeshBlocks();
  },
  quorvel_web_node: function (bone, name, size) {
    Module.takeNode(bone, HEAPU8.subarray(name, name + size));
  },
});
