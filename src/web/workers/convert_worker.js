// The conversion worker's entry: the worker (convert.js) in this worker's
// scope, with the two builds of the converter that the page carries
// (converter.js) and the reads this browser lets a worker make (slices.js).
import createQuorvelModule from "quorvel:converter";
import createQuorvelModulePlain from "quorvel:converter-plain";
import { kConverterModule, kConverterModulePlain } from "quorvel:converter-bytes";
import { makeConvertWorker } from "./convert.js";
import { converterMaker } from "./converter.js";
import { makeSliceReads } from "./slices.js";

const newConverter = converterMaker([[kConverterModule, createQuorvelModule], [kConverterModulePlain, createQuorvelModulePlain]]);
self.onmessage = makeConvertWorker(self, makeSliceReads(self), newConverter).onmessage;
