// The keeper worker's entry: the keeper (keeper.js) in this worker's scope.
import { makeKeeper } from "./keeper.js";

self.onmessage = makeKeeper(self).onmessage;
