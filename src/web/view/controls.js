// Turning, zooming and pointing in the view (view.js): the mouse or one
// finger drags to turn, the wheel or two fingers zoom, and the pointer,
// hovering, names the vertex under it; with the focus on the canvas, the
// arrow keys turn, + and - zoom and 0 brings back the first picture, and
// the vertex in the middle is the one named.
import { current, draw, pointAt, view } from "./view.js";

const kTurnStep = Math.PI / 12;  // a key's turn, 15 degrees
const kZoomStep = 1.25;

const pointers = new Map();
let pointedFrame = 0;

function canvasPoint(event) {
  const box = view.canvas.getBoundingClientRect();
  return [((event.clientX - box.left) / box.width) * 2 - 1, 1 - ((event.clientY - box.top) / box.height) * 2];
}

// Listens to the canvas and the dialog, once.
export function watchViewControls() {
  view.canvas.addEventListener("pointerdown", (event) => {
    view.canvas.setPointerCapture(event.pointerId);
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
  });

  view.canvas.addEventListener("pointermove", (event) => {
    if (!current.scene || !current.viewing?.mesh) return;
    const last = pointers.get(event.pointerId);
    if (!last) {
      // Hovering: the vertex under the pointer, once a frame.
      const [x, y] = canvasPoint(event);
      cancelAnimationFrame(pointedFrame);
      pointedFrame = requestAnimationFrame(() => pointAt(x, y));
      return;
    }
    if (pointers.size === 1) {
      current.scene.turn(-(event.clientX - last.x) * 0.01, (event.clientY - last.y) * 0.01);
    } else if (pointers.size === 2) {
      const [other] = [...pointers].filter(([id]) => id !== event.pointerId).map(([, p]) => p);
      const before = Math.hypot(last.x - other.x, last.y - other.y);
      const after = Math.hypot(event.clientX - other.x, event.clientY - other.y);
      if (before > 0 && after > 0) current.scene.zoom(after / before);
    }
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    draw();
  });

  for (const type of ["pointerup", "pointercancel"]) {
    view.canvas.addEventListener(type, (event) => pointers.delete(event.pointerId));
  }

  view.canvas.addEventListener("wheel", (event) => {
    if (!current.scene || !current.viewing?.mesh) return;
    event.preventDefault();
    current.scene.zoom(Math.exp(-event.deltaY * 0.0015));
    draw();
  }, { passive: false });

  view.canvas.addEventListener("keydown", (event) => {
    if (!current.scene || !current.viewing?.mesh || event.altKey || event.ctrlKey || event.metaKey) return;
    const actions = {
      ArrowLeft: () => current.scene.turn(kTurnStep, 0),
      ArrowRight: () => current.scene.turn(-kTurnStep, 0),
      ArrowUp: () => current.scene.turn(0, kTurnStep),
      ArrowDown: () => current.scene.turn(0, -kTurnStep),
      "+": () => current.scene.zoom(kZoomStep),
      "=": () => current.scene.zoom(kZoomStep),
      "-": () => current.scene.zoom(1 / kZoomStep),
      _: () => current.scene.zoom(1 / kZoomStep),
      0: () => current.scene.reset(),
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
    draw();
    // With the keys, the vertex pointed at is the one in the middle.
    requestAnimationFrame(() => pointAt(0, 0));
  });

  // A drag does not outlive its view.
  view.dialog.addEventListener("close", () => pointers.clear());
}
