// A printed marking label laid on top of a part model, drawn the way a
// laser-etched package marking looks.
import { AbstractMesh, Color3, DynamicTexture, Mesh, MeshBuilder, Scene, StandardMaterial } from "./babylon";

export interface Marking {
  bodySize: { x: number; y: number };
  markingLines?: string[];
  manufacturer?: string;
  partName?: string;
}

const TEXTURE_WIDTH = 1024;
// Scene furniture that is not part of any model. The engine's environment
// builder names its skybox "BackgroundSkybox"; the camera's orbit indicator
// is a helper too.
const SKIPPED_NAMES = new Set([
  "skyBox", "shadowGround", "ViewerRoot", "laserEtch", "ground", "BackgroundSkybox", "arcRotateIndicatorSphere",
]);

/** Year and month as "YYMM", the usual package date code. */
function dateCode(now = new Date()): string {
  const yy = String(now.getFullYear() % 100).padStart(2, "0");
  const mm = String(now.getMonth() + 1).padStart(2, "0");
  return yy + mm;
}

export function markingText(marking: Marking): string[] {
  const lines = [...(marking.markingLines ?? [])];
  if (lines.length > 0) return lines;
  if (marking.manufacturer) lines.push(marking.manufacturer.toUpperCase());
  if (marking.partName) lines.push(marking.partName.toUpperCase());
  lines.push(dateCode());
  return lines;
}

function counts(mesh: AbstractMesh): boolean {
  if (SKIPPED_NAMES.has(mesh.name) || mesh.name.startsWith("viewCube")) return false;
  return mesh.getTotalVertices() > 0;
}

/** Highest point of the scene's models, or null when there are none. */
function topZ(scene: Scene): number | null {
  let top: number | null = null;
  for (const mesh of scene.meshes.filter(counts)) {
    mesh.computeWorldMatrix(true);
    const z = mesh.getBoundingInfo().boundingBox.maximumWorld.z;
    if (top === null || z > top) top = z;
  }
  return top;
}

function drawMarking(scene: Scene, lines: string[], height: number): DynamicTexture {
  const texture = new DynamicTexture("laserEtchTex", { width: TEXTURE_WIDTH, height }, scene, true);
  const ctx = texture.getContext() as CanvasRenderingContext2D;
  ctx.clearRect(0, 0, TEXTURE_WIDTH, height);
  ctx.fillStyle = "rgba(210, 212, 215, 0.8)";
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  const block = 0.65 * height;
  const pitch = block / lines.length;
  const fontSize = Math.min(Math.round(0.7 * pitch), Math.round(TEXTURE_WIDTH * 0.09));
  ctx.font = `${fontSize}px monospace`;
  lines.forEach((line, i) => ctx.fillText(line, TEXTURE_WIDTH / 2, (height - block) / 2 + pitch / 2 + pitch * i));
  ctx.beginPath();
  ctx.arc(TEXTURE_WIDTH * 0.07, height * 0.09, 0.18 * fontSize, 0, 2 * Math.PI);
  ctx.fill();
  texture.hasAlpha = true;
  texture.update();
  return texture;
}

export function addLaserEtch(scene: Scene | null | undefined, marking: Marking): Mesh | null {
  if (!scene) return null;
  const x = marking.bodySize.x * 0.001;
  const y = marking.bodySize.y * 0.001;
  const n = Math.max(x, y);
  const m = Math.min(x, y);
  const top = topZ(scene);
  if (top === null) return null;
  const texture = drawMarking(scene, markingText(marking), Math.round((TEXTURE_WIDTH * m) / n));
  const material = new StandardMaterial("etchMat", scene);
  material.diffuseTexture = texture;
  material.useAlphaFromDiffuseTexture = true;
  material.emissiveColor = new Color3(0.82, 0.83, 0.84);
  material.backFaceCulling = false;
  material.zOffset = -2;
  const plane = MeshBuilder.CreatePlane(
    "laserEtch", { width: n * 0.85, height: m * 0.85, sideOrientation: Mesh.DOUBLESIDE }, scene,
  );
  plane.position.set(0, 0, top + 0.00002);
  plane.material = material;
  return plane;
}
