// The view's 3D scene: a file's triangles drawn with three.js, lit from
// beside the camera and shaded from the normals the file gives, framed to
// fit; turned about the file's up axis (Z) around the point the camera looks
// at, zoomed toward a point of the picture, panned and centred on a point;
// and the vertex under a point of the canvas, found through a spatial index
// (pick.js). view.js owns the dialog, its controls and the colours. The
// build bundles this with the parts of three.js it uses into one script
// that the page starts when its first view opens: it then sets
// quorvelScene.makeScene, the maker of a scene on a canvas.
import {
  AmbientLight, Box3, BufferAttribute, BufferGeometry, ColorManagement, DirectionalLight, DoubleSide,
  LinearSRGBColorSpace, Matrix4, Mesh, MeshLambertMaterial, Object3D, PerspectiveCamera, Scene, Sphere, Vector3,
  WebGLRenderer,
} from "three";
import { makeIndex, nearestOnScreen, raycast } from "./pick.js";

const kFieldOfView = 35;  // degrees, vertically
const kBackground = 0x1d2127;
// A face turned to the light shows its colour as given; one turned away, a
// third of it.
const kAmbient = 0.35;
const kLit = 0.65;
// The camera rises at most this far (radians) above the model or sinks
// below it, short of straight, so that Z stays up on the screen.
const kHighest = 1.5;
// How close the camera comes to the point it looks at, and how far it goes,
// in radii of the model: close enough to see one joint's triangles of a
// whole body.
const kClosest = 0.001;
const kFurthest = 50;

// A bounding sphere of the finite positions only: a file may hold a
// coordinate too large for a single, which would make the whole sphere (and
// so the framing and the picking) not a number.
function finiteSphere(positions) {
  const box = new Box3();
  const point = new Vector3();
  for (let i = 0; i < positions.length; i += 3) {
    point.set(positions[i], positions[i + 1], positions[i + 2]);
    if (Number.isFinite(point.x) && Number.isFinite(point.y) && Number.isFinite(point.z)) box.expandByPoint(point);
  }
  return box;
}

// The renderer that draws on the canvas; a stand-in can be given where
// there is none (the benchmark, under Node.js).
function webglRenderer(canvas) {
  // The picture is kept after it is shown, so that the canvas can be saved
  // or copied as an image (and read back by the page's tests).
  return new WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
}

export function makeScene(canvas, makeRenderer = webglRenderer) {
  const renderer = makeRenderer(canvas);
  // The colours go to the screen as view.js gives them, as the legend and
  // the page's style show them: no conversion between colour spaces.
  ColorManagement.enabled = false;
  renderer.outputColorSpace = LinearSRGBColorSpace;
  renderer.setClearColor(kBackground);
  const scene = new Scene();
  const camera = new PerspectiveCamera(kFieldOfView, 1, 0.1, 1000);
  camera.up.set(0, 0, 1);
  scene.add(camera);
  scene.add(new AmbientLight(0xffffff, kAmbient * Math.PI));
  // A light that moves with the camera, from above and to its right.
  const light = new DirectionalLight(0xffffff, kLit * Math.PI);
  const lightTarget = new Object3D();
  light.position.set(0.35, 0.5, 0);
  lightTarget.position.set(0, 0, -1);
  camera.add(light, lightTarget);
  light.target = lightTarget;
  const material = new MeshLambertMaterial({ vertexColors: true, side: DoubleSide });
  const meshes = [];
  let positions = [];  // of each block shown
  let index = null;    // the spatial index, made at the first need
  const centre = new Vector3();
  let radius = 1;
  let height = 1;      // of the picture, in CSS pixels
  // Where the camera is: looking at target from distance away, turned about
  // Z from the front (looking along +Y) and raised above the XY plane.
  const view = { target: new Vector3(), distance: 1, azimuth: 0, elevation: 0 };
  // Where the first picture looks from: the front, unless the model is flat
  // across another axis, which it would then show edge on.
  const home = { azimuth: 0, elevation: 0 };

  function fitDistance() {
    // The sphere fits the narrower of the two fields of view.
    const vertical = (kFieldOfView * Math.PI) / 360;
    const horizontal = Math.atan(Math.tan(vertical) * camera.aspect);
    return 1.05 / Math.sin(Math.min(vertical, horizontal));
  }

  function place() {
    const d = view.distance;
    const c = Math.cos(view.elevation);
    const { target } = view;
    camera.position.set(target.x + d * c * Math.sin(view.azimuth), target.y - d * c * Math.cos(view.azimuth),
      target.z + d * Math.sin(view.elevation));
    // Everything of the model in front of the camera is drawn, but what is
    // much nearer than the point it looks at, which keeps the depth buffer
    // fine enough close up.
    const toCentre = camera.position.distanceTo(centre);
    camera.far = toCentre + 1.01 * radius;
    camera.near = Math.max(toCentre - 1.01 * radius, d / 100, camera.far / 100000);
    camera.lookAt(target);
    camera.updateProjectionMatrix();
    camera.updateMatrixWorld();
  }

  // The ray through (x, y) of the canvas (from -1 to 1, up and right):
  // [origin, unit direction].
  function rayThrough(x, y) {
    const direction = new Vector3(x, y, 0.5).unproject(camera).sub(camera.position).normalize();
    return [camera.position.clone(), direction];
  }

  function ensureIndex() {
    index ??= makeIndex(positions);
    return index;
  }

  function vertexAt(block, vertex) {
    const p = positions[block];
    return new Vector3(p[3 * vertex], p[3 * vertex + 1], p[3 * vertex + 2]);
  }

  // What is under (x, y): the vertex nearest to where the ray through it
  // first meets a triangle, {block, vertex, point}; where it meets none and
  // nearest is set, the vertex whose picture is nearest to (x, y), with its
  // position as the point; else null.
  function pick(x, y, nearest = false) {
    if (meshes.length === 0) return null;
    ensureIndex();
    const [origin, direction] = rayThrough(x, y);
    const hit = raycast(index, origin.toArray(), direction.toArray(), camera.near);
    if (hit) {
      const point = origin.addScaledVector(direction, hit.distance);
      let best = -1;
      let bestDistance = Infinity;
      for (let k = 0; k < 3; k++) {
        const d = vertexAt(hit.block, 3 * hit.triangle + k).distanceToSquared(point);
        if (d < bestDistance) {
          best = 3 * hit.triangle + k;
          bestDistance = d;
        }
      }
      return { block: hit.block, vertex: best, point };
    }
    if (!nearest) return null;
    const matrix = new Matrix4().multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse);
    const found = nearestOnScreen(index, matrix.elements, x, y, camera.aspect * height, height);
    return found && { block: found.block, vertex: found.vertex, point: vertexAt(found.block, found.vertex) };
  }

  // The point of the model under (x, y), or where there is none, the point
  // under it as far away as the target.
  function pointUnder(x, y) {
    const found = pick(x, y);
    if (found) return found.point;
    const [origin, direction] = rayThrough(x, y);
    const forward = view.target.clone().sub(camera.position);
    const along = forward.lengthSq() / Math.max(1e-30, forward.dot(direction));
    return origin.addScaledVector(direction, along);
  }

  const clampDistance = (d) => Math.max(kClosest * radius, Math.min(kFurthest * radius, d));

  // Lets go of the triangles (and of their memory on the graphics card),
  // and of the picture, which the next view must not show while it reads.
  function clear() {
    for (const mesh of meshes) {
      scene.remove(mesh);
      mesh.geometry.dispose();
    }
    meshes.length = 0;
    positions = [];
    index = null;
    renderer.clear();
  }

  return {
    // Shows blocks [{positions, normals, colours}], framed from the front.
    show(blocks) {
      clear();
      const box = new Box3();
      for (const block of blocks) {
        const geometry = new BufferGeometry();
        geometry.setAttribute("position", new BufferAttribute(block.positions, 3));
        geometry.setAttribute("normal", new BufferAttribute(block.normals, 3));
        geometry.setAttribute("color", new BufferAttribute(block.colours, 3, true));
        const bounds = finiteSphere(block.positions);
        geometry.boundingBox = bounds;
        geometry.boundingSphere = bounds.isEmpty() ? new Sphere(new Vector3(), -1) : bounds.getBoundingSphere(new Sphere());
        box.union(bounds);
        const mesh = new Mesh(geometry, material);
        mesh.matrixAutoUpdate = false;
        meshes.push(mesh);
        scene.add(mesh);
      }
      positions = blocks.map((block) => block.positions);
      home.azimuth = 0;
      home.elevation = 0;
      if (box.isEmpty()) {
        centre.set(0, 0, 0);
        radius = 1;
      } else {
        const sphere = box.getBoundingSphere(new Sphere());
        centre.copy(sphere.center);
        radius = sphere.radius > 0 ? sphere.radius : 1;
        const size = box.getSize(new Vector3());
        if (size.x < size.y / 2 && size.x < size.z / 2) home.azimuth = Math.PI / 2;
        if (size.z < size.x / 2 && size.z < size.y / 2) home.elevation = kHighest;
      }
      this.reset();
    },
    // Makes the spatial index now, rather than at the first pointing.
    prepare() {
      if (meshes.length > 0) ensureIndex();
    },
    // New colours for the blocks shown, in the same order.
    recolour(blocks) {
      blocks.forEach((block, i) => {
        const attribute = meshes[i].geometry.getAttribute("color");
        attribute.array.set(block.colours);
        attribute.needsUpdate = true;
      });
    },
    // The whole model, from where the first picture looked.
    reset() {
      view.target.copy(centre);
      view.azimuth = home.azimuth;
      view.elevation = home.elevation;
      view.distance = fitDistance() * radius;
      place();
    },
    // Turns the model about the point looked at by angles in radians: about
    // Z, and up or down.
    turn(azimuth, elevation) {
      view.azimuth = (view.azimuth + azimuth) % (2 * Math.PI);
      view.elevation = Math.max(-kHighest, Math.min(kHighest, view.elevation + elevation));
      place();
    },
    // Brings the camera closer by factor (above 1), or takes it further,
    // toward the point of the model under (x, y) of the canvas, which stays
    // where it is in the picture.
    zoom(factor, x = 0, y = 0) {
      const point = pointUnder(x, y);
      const distance = clampDistance(view.distance / factor);
      const scale = distance / view.distance;
      view.target.sub(point).multiplyScalar(scale).add(point);
      view.distance = distance;
      place();
    },
    // Moves the model across the picture by (dx, dy) CSS pixels, right and
    // down.
    pan(dx, dy) {
      const perPixel = (2 * view.distance * Math.tan((kFieldOfView * Math.PI) / 360)) / height;
      const right = new Vector3().setFromMatrixColumn(camera.matrixWorld, 0);
      const up = new Vector3().setFromMatrixColumn(camera.matrixWorld, 1);
      view.target.addScaledVector(right, -dx * perPixel).addScaledVector(up, dy * perPixel);
      place();
    },
    // Brings the point of the model under (x, y) to the middle of the
    // picture, turning about it from then on; with nearest, where the ray
    // meets no triangle, the vertex whose picture is nearest. Returns whether
    // there was one.
    centre(x, y, nearest = false) {
      const found = pick(x, y, nearest);
      if (!found) return false;
      view.distance = clampDistance(camera.position.distanceTo(found.point));
      view.target.copy(found.point);
      place();
      return true;
    },
    // The point looked at and the camera's distance from it.
    camera() {
      return { target: view.target.toArray(), distance: view.distance };
    },
    // The canvas's size in CSS pixels, and device pixels to one.
    resize(width, cssHeight, pixelRatio) {
      renderer.setPixelRatio(pixelRatio);
      renderer.setSize(width, cssHeight, false);
      camera.aspect = width / cssHeight;
      height = cssHeight;
      if (meshes.length === 0) return;
      place();
    },
    render() {
      renderer.render(scene, camera);
    },
    // The vertex under (x, y) of the canvas (from -1 to 1, up and right):
    // {block, vertex} in the order of the blocks shown, or null (see pick).
    pick(x, y, nearest = false) {
      const found = pick(x, y, nearest);
      return found && { block: found.block, vertex: found.vertex };
    },
    clear,
  };
}
