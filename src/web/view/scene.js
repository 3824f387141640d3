// The view's 3D scene: a file's triangles drawn with three.js, lit from
// beside the camera and shaded from the normals the file gives, framed to
// fit, turned about the file's up axis (Z) and zoomed; and the vertex under
// a point of the canvas. view.js owns the dialog, its controls and the
// colours. The build bundles this with the parts of three.js it uses into
// one script that the page starts when its first view opens: it then sets
// quorvelScene.makeScene, the maker of a scene on a canvas.
import {
  AmbientLight, Box3, BufferAttribute, BufferGeometry, ColorManagement, DirectionalLight, DoubleSide,
  LinearSRGBColorSpace, Mesh, MeshLambertMaterial, Object3D, PerspectiveCamera, Raycaster, Scene, Sphere, Vector2,
  Vector3, WebGLRenderer,
} from "three";

const kFieldOfView = 35;  // degrees, vertically
const kBackground = 0x1d2127;
// A face turned to the light shows its colour as given; one turned away, a
// third of it.
const kAmbient = 0.35;
const kLit = 0.65;
// The camera rises at most this far (radians) above the model or sinks
// below it, short of straight, so that Z stays up on the screen.
const kHighest = 1.5;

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

export function makeScene(canvas) {
  // The picture is kept after it is shown, so that the canvas can be saved
  // or copied as an image (and read back by the page's tests).
  const renderer = new WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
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
  const target = new Object3D();
  light.position.set(0.35, 0.5, 0);
  target.position.set(0, 0, -1);
  camera.add(light, target);
  light.target = target;
  const material = new MeshLambertMaterial({ vertexColors: true, side: DoubleSide });
  const meshes = [];
  const centre = new Vector3();
  let radius = 1;
  // Where the camera is: turned about Z from the front (looking along +Y),
  // raised above the XY plane, and how far from the centre, in radii.
  const view = { azimuth: 0, elevation: 0, distance: 1 };
  // Where the first picture looks from: the front, unless the model is flat
  // across another axis, which it would then show edge on.
  const home = { azimuth: 0, elevation: 0 };
  const raycaster = new Raycaster();

  function fitDistance() {
    // The sphere fits the narrower of the two fields of view.
    const vertical = (kFieldOfView * Math.PI) / 360;
    const horizontal = Math.atan(Math.tan(vertical) * camera.aspect);
    return 1.05 / Math.sin(Math.min(vertical, horizontal));
  }

  function place() {
    const d = view.distance * radius;
    const c = Math.cos(view.elevation);
    camera.position.set(centre.x + d * c * Math.sin(view.azimuth), centre.y - d * c * Math.cos(view.azimuth),
      centre.z + d * Math.sin(view.elevation));
    camera.near = Math.max(d - 2 * radius, d / 1000);
    camera.far = d + 2 * radius;
    camera.lookAt(centre);
    camera.updateProjectionMatrix();
  }

  // Lets go of the triangles (and of their memory on the graphics card),
  // and of the picture, which the next view must not show while it reads.
  function clear() {
    for (const mesh of meshes) {
      scene.remove(mesh);
      mesh.geometry.dispose();
    }
    meshes.length = 0;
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
    // New colours for the blocks shown, in the same order.
    recolour(blocks) {
      blocks.forEach((block, i) => {
        const attribute = meshes[i].geometry.getAttribute("color");
        attribute.array.set(block.colours);
        attribute.needsUpdate = true;
      });
    },
    reset() {
      view.azimuth = home.azimuth;
      view.elevation = home.elevation;
      view.distance = fitDistance();
      place();
    },
    // Turns the model by angles in radians: about Z, and up or down.
    turn(azimuth, elevation) {
      view.azimuth = (view.azimuth + azimuth) % (2 * Math.PI);
      view.elevation = Math.max(-kHighest, Math.min(kHighest, view.elevation + elevation));
      place();
    },
    // Brings the camera closer by factor (above 1) or takes it further.
    zoom(factor) {
      view.distance = Math.max(0.05, Math.min(50, view.distance / factor));
      place();
    },
    // The canvas's size in CSS pixels, and device pixels to one.
    resize(width, height, pixelRatio) {
      renderer.setPixelRatio(pixelRatio);
      renderer.setSize(width, height, false);
      camera.aspect = width / height;
      if (meshes.length === 0) return;
      place();
    },
    render() {
      renderer.render(scene, camera);
    },
    // The vertex nearest to where the ray through (x, y) (from -1 to 1,
    // up and right) first meets a triangle: {block, vertex} in the order of
    // the blocks shown, or null.
    pick(x, y) {
      raycaster.setFromCamera(new Vector2(x, y), camera);
      const [hit] = raycaster.intersectObjects(meshes, false);
      if (!hit) return null;
      const block = meshes.indexOf(hit.object);
      const positions = hit.object.geometry.getAttribute("position").array;
      let best = -1;
      let bestDistance = Infinity;
      for (const vertex of [hit.face.a, hit.face.b, hit.face.c]) {
        const p = new Vector3(positions[3 * vertex], positions[3 * vertex + 1], positions[3 * vertex + 2]);
        const d = p.distanceToSquared(hit.point);
        if (d < bestDistance) {
          best = vertex;
          bestDistance = d;
        }
      }
      return { block, vertex: best };
    },
    clear,
  };
}

