// The cube as one solid particle system: labels, faces, corners, edges,
// outlines and axes are all particles of a single mesh.
import {
  ArcRotateCamera, Color4, Mesh, MeshBuilder, Quaternion, Scene, SolidParticle, SolidParticleSystem, Vector3, Vector4,
} from "../babylon";

type Vec = [number, number, number];

interface Placement {
  position: Vec;
  rotation?: Vec;
  color: Color4;
  uv?: Vector4;
  scale?: number;
  /** whether highlighting may recolour it, i.e. it has a base colour to return to */
  tracked?: boolean;
}

export const LAST_LABEL = 2;
export const FIRST_ELEMENT = 3;
export const LAST_ELEMENT = 28;
/** vertices of the nine textured planes, which come first in the mesh */
const TEXTURED_VERTICES = 36;

const HALF = 2;
const CORNER = 0.75;
const C = HALF - CORNER / 2;
const EDGE = 2 * HALF - 2 * CORNER;
const PI = Math.PI;
const HALF_PI = PI / 2;

const WHITE = new Color4(1, 1, 1, 1);
const BLACK = new Color4(0, 0, 0, 1);
const RED = new Color4(1, 0, 0, 1);
const GREEN = new Color4(0, 1, 0, 1);
const BLUE = new Color4(0, 0, 1, 1);
const CORNER_GREY = new Color4(0.7, 0.7, 0.7, 1);
const EDGE_GREY = new Color4(0.8, 0.8, 0.8, 1);

const third = 1 / 3;
const labels: Placement[] = [
  { position: [3.5, -2, -2], color: WHITE, scale: 2, uv: new Vector4(0, 0, 10 / 31, 10 / 31) },
  { position: [-2, 3.5, -2], color: WHITE, scale: 2, uv: new Vector4(10 / 31, 0, 20 / 31, 10 / 31) },
  // Z stands off to the side of its arrow, clear of the TOP label the usual views show beside it.
  { position: [-2.9, -2, 3.4], color: WHITE, scale: 2, uv: new Vector4(20 / 31, 0, 0.9, 10 / 31) },
];

const face = (position: Vec, rotation: Vec, uv: Vector4): Placement => ({ position, rotation, uv, color: WHITE, tracked: true });
const faces: Placement[] = [
  face([0, -2, 0], [HALF_PI, 0, 0], new Vector4(0, 2 * third, third, 1)), // FRONT
  face([0, 2, 0], [-HALF_PI, PI, 0], new Vector4(third, 2 * third, 2 * third, 1)), // BACK
  face([2, 0, 0], [0, HALF_PI, HALF_PI], new Vector4(2 * third, 2 * third, 1, 1)), // RIGHT
  face([-2, 0, 0], [0, -HALF_PI, -HALF_PI], new Vector4(0, third, third, 2 * third)), // LEFT
  face([0, 0, -2], [0, PI, PI], new Vector4(third, third, 2 * third, 2 * third)), // BOT
  face([0, 0, 2], [0, 0, 0], new Vector4(2 * third, third, 1, 2 * third)), // TOP
];

const signs = [-1, 1];
const corners: Placement[] = signs.flatMap((x) => signs.flatMap((y) => signs.map((z): Placement => (
  { position: [x * C, y * C, z * C], color: CORNER_GREY, tracked: true }))));

const edge = (position: Vec, rotation?: Vec): Placement => ({ position, rotation, color: EDGE_GREY, tracked: true });
const pairs = signs.flatMap((a) => signs.map((b) => [a * C, b * C]));
const edges: Placement[] = [
  ...pairs.map(([a, b]) => edge([a, b, 0], [0, HALF_PI, 0])),
  ...pairs.map(([a, b]) => edge([a, 0, b], [0, 0, HALF_PI])),
  ...pairs.map(([a, b]) => edge([0, a, b])),
];

// The three edges meeting at (-2, -2, -2) carry the coloured axes instead.
const outline = (position: Vec, rotation?: Vec): Placement => ({ position, rotation, color: BLACK, tracked: true });
const ALONG_X: Vec = [0, 0, HALF_PI];
const ALONG_Z: Vec = [-HALF_PI, 0, 0];
const outlines: Placement[] = [
  outline([-2, 0, 2]), outline([2, 0, 2]), outline([2, 0, -2]),
  outline([0, 2, 2], ALONG_X), outline([0, -2, 2], ALONG_X), outline([0, 2, -2], ALONG_X),
  outline([-2, 2, 0], ALONG_Z), outline([2, 2, 0], ALONG_Z), outline([2, -2, 0], ALONG_Z),
];

const axes: Placement[] = [
  { position: [0.5, -2, -2], rotation: ALONG_X, color: RED },
  { position: [-2, 0.5, -2], color: GREEN },
  { position: [-2, -2, 0.5], rotation: ALONG_Z, color: BLUE },
];

const arrowHeads: Placement[] = [
  { position: [3, -2, -2], rotation: [0, 0, -HALF_PI], color: RED },
  { position: [-2, 3, -2], color: GREEN },
  { position: [-2, -2, 3], rotation: [-HALF_PI, 0, PI], color: BLUE },
];

interface ShapeGroup {
  make: (scene: Scene) => Mesh;
  placements: Placement[];
}

const plane = (scene: Scene) => MeshBuilder.CreatePlane("", { size: 2.5, sideOrientation: Mesh.BACKSIDE }, scene);
const GROUPS: ShapeGroup[] = [
  { make: plane, placements: labels },
  { make: plane, placements: faces },
  { make: (s) => MeshBuilder.CreateBox("", { size: CORNER }, s), placements: corners },
  { make: (s) => MeshBuilder.CreateBox("", { width: EDGE, height: CORNER, depth: CORNER }, s), placements: edges },
  { make: (s) => MeshBuilder.CreateCylinder("", { height: 4, diameter: 0.015 }, s), placements: outlines },
  { make: (s) => MeshBuilder.CreateCylinder("", { height: 5, diameter: 0.3 }, s), placements: axes },
  { make: (s) => MeshBuilder.CreateCylinder("", { height: 1, diameterTop: 0, diameterBottom: 0.6 }, s), placements: arrowHeads },
];

function place(p: SolidParticle, at: Placement): void {
  p.position.set(...at.position);
  if (at.rotation) p.rotation.set(...at.rotation);
  if (at.scale) p.scaling.setAll(at.scale);
  p.color = at.color.clone();
  if (at.uv) p.uvs.copyFrom(at.uv);
}

export interface CubeParticles {
  sps: SolidParticleSystem;
  /** base colours of the elements that highlighting may recolour */
  baseColors: Map<number, Color4>;
}

export function buildCubeParticles(scene: Scene): CubeParticles {
  const sps = new SolidParticleSystem("viewCubeSPS", scene, { isPickable: true });
  const placements = GROUPS.flatMap((g) => {
    const shape = g.make(scene);
    sps.addShape(shape, g.placements.length);
    shape.dispose();
    return g.placements;
  });
  const mesh = sps.buildMesh();
  const baseColors = new Map<number, Color4>();
  placements.forEach((at, i) => {
    place(sps.particles[i], at);
    if (at.tracked) baseColors.set(i, at.color.clone());
  });
  sps.setParticles();
  sps.computeParticleTexture = false;
  sps.setVisibilityBox(4);
  const flags = new Float32Array(mesh.getTotalVertices());
  flags.fill(2, 0, TEXTURED_VERTICES);
  mesh.setVerticesData("particleID", flags, false, 1);
  return { sps, baseColors };
}

// Labels turn to the cube camera on every particle update so the letters
// stay readable from any side.
export function billboardLabels(sps: SolidParticleSystem, camera: ArcRotateCamera): void {
  const toCamera = new Vector3();
  const side = new Vector3();
  const up = new Vector3();
  sps.updateParticle = (p) => {
    if (p.idx > LAST_LABEL) return p;
    camera.position.subtractToRef(p.position, toCamera).normalize();
    Vector3.CrossToRef(camera.upVector, toCamera, side);
    side.normalize();
    Vector3.CrossToRef(toCamera, side, up);
    up.normalize();
    p.rotationQuaternion = p.rotationQuaternion ?? new Quaternion();
    Quaternion.RotationQuaternionFromAxisToRef(side, up, toCamera, p.rotationQuaternion);
    return p;
  };
}
