// The zip worker's entry: the zip (zip.js) in this worker's scope, reading as
// this browser lets a worker read (slices.js).
import { makeSliceReads } from "./slices.js";
import { makeZipWorker } from "./zip.js";

self.onmessage = makeZipWorker(self, makeSliceReads(self)).onmessage;
