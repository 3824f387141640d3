// Turning, zooming, panning and pointing in the view (view.js), as in a 3D
// tool: the mouse or one finger drags to turn; a right or middle drag, a
// drag with Shift, or two fingers pan; the wheel or a pinch zooms toward the
// point under the pointer (between the fingers); a double-click centres the
// view on the point under the pointer; and the pointer, hovering, names the
// vertex under it. With the focus on the canvas: the arrow keys turn, with
// Shift they pan; + and - zoom toward the crosshair in the middle; Enter
// centres on what is under the crosshair; 0 brings back the first picture;
// and the vertex named is the one nearest the crosshair.
import { current, draw, pointAt, view } from "./view.js";

const kTurnStep = Math.PI / 12;  // a key's turn, 15 degrees
const kZoomStep = 1.25;
const kPanStep = 0.1;            // a key's pan, of the canvas's size

const pointers = new Map();      // id -> {x, y, pan}
let pointedFrame = 0;

function canvasPoint(clientX, clientY) {
  const box = view.canvas.getBoundingClientRect();
  return [((clientX - box.left) / box.width) * 2 - 1, 1 - ((clientY - box.top) / box.height) * 2];
}

const ready = () => Boolean(current.scene && current.viewing?.mesh && current.viewing.mesh.triangles > 0);

// Names the vertex at (x, y) once the next frame is drawn.
function pointSoon(x, y, nearest = false) {
  cancelAnimationFrame(pointedFrame);
  pointedFrame = requestAnimationFrame(() => pointAt(x, y, nearest));
}

// Listens to the canvas and the dialog, once.
export function watchViewControls() {
  const canvas = view.canvas;
  canvas.addEventListener("pointerdown", (event) => {
    canvas.setPointerCapture(event.pointerId);
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY, pan: event.button === 1 || event.button === 2 || event.shiftKey });
  });
  // The right button pans: no menu.
  canvas.addEventListener("contextmenu", (event) => event.preventDefault());

  canvas.addEventListener("pointermove", (event) => {
    if (!ready()) return;
    const last = pointers.get(event.pointerId);
    if (!last) {
      // Hovering: the vertex under the pointer, once a frame.
      pointSoon(...canvasPoint(event.clientX, event.clientY));
      return;
    }
    const [dx, dy] = [event.clientX - last.x, event.clientY - last.y];
    if (pointers.size === 1) {
      if (last.pan || event.shiftKey) current.scene.pan(dx, dy);
      else current.scene.turn(-dx * 0.01, dy * 0.01);
    } else if (pointers.size === 2) {
      // Two fingers: the midpoint's move pans, their spread zooms toward it.
      const [other] = [...pointers].filter(([id]) => id !== event.pointerId).map(([, p]) => p);
      const before = Math.hypot(last.x - other.x, last.y - other.y);
      const after = Math.hypot(event.clientX - other.x, event.clientY - other.y);
      current.scene.pan(dx / 2, dy / 2);
      if (before > 0 && after > 0) {
        current.scene.zoom(after / before, ...canvasPoint((event.clientX + other.x) / 2, (event.clientY + other.y) / 2));
      }
    }
    pointers.set(event.pointerId, { ...last, x: event.clientX, y: event.clientY });
    draw();
  });

  for (const type of ["pointerup", "pointercancel"]) {
    canvas.addEventListener(type, (event) => pointers.delete(event.pointerId));
  }

  canvas.addEventListener("wheel", (event) => {
    if (!ready()) return;
    event.preventDefault();
    // In pixels, whether the browser counts lines or pages.
    const pixels = event.deltaY * (event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? canvas.clientHeight : 1);
    const [x, y] = canvasPoint(event.clientX, event.clientY);
    current.scene.zoom(Math.exp(-pixels * 0.0015), x, y);
    draw();
    pointSoon(x, y);
  }, { passive: false });

  canvas.addEventListener("dblclick", (event) => {
    if (!ready()) return;
    event.preventDefault();
    if (current.scene.centre(...canvasPoint(event.clientX, event.clientY))) {
      draw();
      pointSoon(0, 0);
    }
  });

  canvas.addEventListener("keydown", (event) => {
    if (!ready() || event.altKey || event.ctrlKey || event.metaKey) return;
    const scene = current.scene;
    const across = kPanStep * canvas.clientWidth;
    const down = kPanStep * canvas.clientHeight;
    const arrows = event.shiftKey
      ? { ArrowLeft: () => scene.pan(-across, 0), ArrowRight: () => scene.pan(across, 0),
          ArrowUp: () => scene.pan(0, -down), ArrowDown: () => scene.pan(0, down) }
      : { ArrowLeft: () => scene.turn(kTurnStep, 0), ArrowRight: () => scene.turn(-kTurnStep, 0),
          ArrowUp: () => scene.turn(0, kTurnStep), ArrowDown: () => scene.turn(0, -kTurnStep) };
    const actions = {
      ...arrows,
      "+": () => scene.zoom(kZoomStep),
      "=": () => scene.zoom(kZoomStep),
      "-": () => scene.zoom(1 / kZoomStep),
      _: () => scene.zoom(1 / kZoomStep),
      0: () => scene.reset(),
      Enter: () => scene.centre(0, 0, true),
    };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
    draw();
    // With the keys, the vertex pointed at is the one nearest the crosshair.
    pointSoon(0, 0, true);
  });

  // A drag does not outlive its view.
  view.dialog.addEventListener("close", () => pointers.clear());
}
