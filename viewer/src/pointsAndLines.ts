// A model's points and lines, drawn so they read at any picture size. The
// GPU draws a line one pixel wide whatever is asked (WebGL has no wider
// lines) and a point as one pixel, lit as a surface with no normal: on the
// grey backdrop they came out a few levels from it, effectively blank. So
// each line segment becomes a thin square prism, points get a size in
// pixels, and both are drawn unlit in a colour that stands out from the
// backdrop and the ground.
import { type AbstractMesh, Color3, InstancedMesh, Material, Mesh, Vector3, VertexBuffer } from "./babylon";

// A line's width as a share of the model's diagonal: about 3 pixels where
// the model fills a 1024-pixel picture.
const LINE_SHARE = 0.003;
// A point's side in pixels of what is drawn.
const POINT_PIXELS = 6;
// The backdrop's grey (0.75 in sRGB) as linear luminance, and the contrast a
// grey needs against it (the WCAG ratio for large marks); a colour plainly
// away from grey stands out by its hue.
const BACKDROP_LUMINANCE = 0.52;
const MIN_CONTRAST = 3;
const MIN_CHROMA = 0.3;
// Dark navy: apart from the backdrop, the ground and the cut's orange.
const STANDIN = new Color3(0.01, 0.03, 0.12);

const LINE_MODES = new Set([Material.LineListDrawMode, Material.LineLoopDrawMode, Material.LineStripDrawMode]);
const POINT_MODES = new Set([Material.PointListDrawMode, Material.PointFillMode]);

interface Tintable extends Material {
  unlit?: boolean;
  albedoColor?: Color3;
  diffuseColor?: Color3;
  emissiveColor?: Color3;
  disableLighting?: boolean;
}

const luminance = (c: Color3) => 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;

function contrast(a: number, b: number): number {
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

/** The mean of the mesh's vertex colours, or white without any. */
function meanVertexColour(mesh: AbstractMesh): Color3 {
  const colours = mesh.useVertexColors ? mesh.getVerticesData(VertexBuffer.ColorKind) : null;
  if (!colours || colours.length === 0) return Color3.White();
  const stride = colours.length / Math.max(1, mesh.getTotalVertices());
  const sum = new Color3(0, 0, 0);
  let n = 0;
  for (let i = 0; i + 2 < colours.length; i += stride, n++) {
    sum.r += colours[i];
    sum.g += colours[i + 1];
    sum.b += colours[i + 2];
  }
  return n > 0 ? sum.scale(1 / n) : Color3.White();
}

/** Unlit, in its own colour where that stands out, else in the stand-in. */
function standOut(mesh: AbstractMesh, material: Tintable): void {
  const own = material.albedoColor ?? material.diffuseColor ?? Color3.White();
  const seen = own.multiply(meanVertexColour(mesh));
  const colourful = Math.max(seen.r, seen.g, seen.b) - Math.min(seen.r, seen.g, seen.b) >= MIN_CHROMA;
  const visible = colourful || contrast(luminance(seen), BACKDROP_LUMINANCE) >= MIN_CONTRAST;
  if ("unlit" in material) material.unlit = true;
  else {
    material.disableLighting = true;
    material.emissiveColor = own.clone();
  }
  if (visible) return;
  mesh.useVertexColors = false;
  if (material.albedoColor) material.albedoColor = STANDIN.clone();
  if (material.diffuseColor) material.diffuseColor = STANDIN.clone();
  if (material.emissiveColor) material.emissiveColor = STANDIN.clone();
}

/** The vertex pairs of the segments a line primitive draws. */
function segments(mode: number, count: number, indices: ArrayLike<number> | null): Array<[number, number]> {
  const at = (i: number) => (indices ? indices[i] : i);
  const out: Array<[number, number]> = [];
  if (mode === Material.LineListDrawMode) {
    for (let i = 0; i + 1 < count; i += 2) out.push([at(i), at(i + 1)]);
    return out;
  }
  for (let i = 0; i + 1 < count; i++) out.push([at(i), at(i + 1)]);
  if (mode === Material.LineLoopDrawMode && count > 2) out.push([at(count - 1), at(0)]);
  return out;
}

function perpendiculars(d: Vector3): [Vector3, Vector3] {
  const helper = Math.abs(d.x) < 0.9 ? Vector3.Right() : Vector3.Up();
  const u = Vector3.Cross(d, helper).normalize();
  return [u, Vector3.Cross(d, u).normalize()];
}

/** Rebuilds a line mesh's geometry as one square prism of half-side `half` (local units) a segment. */
function widenLines(mesh: Mesh, mode: number, half: number): void {
  const positions = mesh.getVerticesData(VertexBuffer.PositionKind);
  if (!positions) return;
  const indices = mesh.getIndices();
  const count = indices && indices.length > 0 ? indices.length : positions.length / 3;
  const colours = mesh.getVerticesData(VertexBuffer.ColorKind);
  const stride = colours ? colours.length / (positions.length / 3) : 0;
  const outPositions: number[] = [];
  const outColours: number[] = [];
  const outIndices: number[] = [];
  const point = (i: number) => new Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
  for (const [i0, i1] of segments(mode, count, indices && indices.length > 0 ? indices : null)) {
    const a = point(i0);
    const b = point(i1);
    const d = b.subtract(a);
    if (!(d.length() > 0) || ![a, b].every((p) => Number.isFinite(p.x + p.y + p.z))) continue;
    const [u, v] = perpendiculars(d.normalize());
    const corners = [u, v, u.negate(), v.negate()].map((c) => c.scale(half));
    const base = outPositions.length / 3;
    for (const [end, index] of [[a, i0], [b, i1]] as const) {
      for (const c of corners) {
        outPositions.push(end.x + c.x, end.y + c.y, end.z + c.z);
        if (colours) for (let k = 0; k < 4; k++) outColours.push(k < stride ? colours[index * stride + k] : 1);
      }
    }
    for (let k = 0; k < 4; k++) {
      const [p, q] = [base + k, base + ((k + 1) % 4)];
      outIndices.push(p, q, q + 4, p, q + 4, p + 4);
    }
  }
  for (const kind of mesh.getVerticesDataKinds()) {
    if (kind !== VertexBuffer.PositionKind) mesh.removeVerticesData(kind);
  }
  mesh.setVerticesData(VertexBuffer.PositionKind, outPositions, false);
  if (colours) mesh.setVerticesData(VertexBuffer.ColorKind, outColours, false, 4);
  mesh.setIndices(outIndices);
  mesh.refreshBoundingInfo();
}

function largestScale(mesh: AbstractMesh): number {
  const scale = new Vector3();
  mesh.computeWorldMatrix(true).decompose(scale);
  return Math.max(Math.abs(scale.x), Math.abs(scale.y), Math.abs(scale.z)) || 1;
}

function modelDiagonal(meshes: readonly AbstractMesh[]): number {
  const min = new Vector3(Infinity, Infinity, Infinity);
  const max = new Vector3(-Infinity, -Infinity, -Infinity);
  for (const mesh of meshes) {
    if (mesh.getTotalVertices() === 0) continue;
    mesh.computeWorldMatrix(true);
    const box = mesh.getBoundingInfo().boundingBox;
    min.minimizeInPlace(box.minimumWorld);
    max.maximizeInPlace(box.maximumWorld);
  }
  const diagonal = Vector3.Distance(min, max);
  return Number.isFinite(diagonal) ? diagonal : 0;
}

/** Makes the imported meshes' points and lines plain to see; meshes of triangles are left alone. */
export function showPointsAndLines(meshes: readonly AbstractMesh[]): void {
  const marked = meshes.filter((mesh) => {
    const mode = mesh.material?.fillMode;
    return mode !== undefined && (LINE_MODES.has(mode) || POINT_MODES.has(mode));
  });
  if (marked.length === 0) return;
  const diagonal = modelDiagonal(meshes);
  const widened = new Set<unknown>();
  const lineMaterials = new Set<Material>();
  const thinMaterials = new Set<Material>();
  for (const mesh of marked) {
    const material = mesh.material as Tintable;
    standOut(mesh, material);
    if (POINT_MODES.has(material.fillMode)) {
      material.pointSize = POINT_PIXELS;
      continue;
    }
    const source = mesh instanceof InstancedMesh ? mesh.sourceMesh : mesh instanceof Mesh ? mesh : null;
    // A skinned or morphed line moves its vertices as it plays: left a line.
    if (!source || source.skeleton || source.morphTargetManager || !(diagonal > 0)) {
      thinMaterials.add(material);
      continue;
    }
    lineMaterials.add(material);
    if (widened.has(source.geometry ?? source)) continue;
    widened.add(source.geometry ?? source);
    widenLines(source, material.fillMode, (LINE_SHARE * diagonal) / 2 / largestScale(source));
  }
  for (const material of lineMaterials) if (!thinMaterials.has(material)) material.fillMode = Material.TriangleFillMode;
}
