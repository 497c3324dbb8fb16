// Measure mode: two clicks on the model give the straight distance between
// the picked points. Camera controls are detached meanwhile so a click is
// a pick, not the start of an orbit.
import { showToast } from "../common/toast";
import { hasVertices, largestRadius, type AbstractMesh, type PageScene, type Vector3 } from "./library";

const ACCENT = "#00b8b0";

export interface MeasureTool {
  setMode(on: boolean): void;
}

/** The picks a measurement may land on: the model, not the page's own marks or the ground. */
function isMeasurable(mesh: AbstractMesh): boolean {
  return mesh.isPickable && !mesh.name.startsWith("__vistel_") && mesh.name !== "shadowGround";
}

// Dots are sized to the model. Counting the skybox (thousands of units
// across) or the ground as well would make each dot larger than a board
// exported in metres, with the camera inside it and nothing to see.
const DOT_TO_MODEL = 0.02;

const BACKDROP = new Set(["BackgroundSkybox", "shadowGround"]);

function isBackdrop(mesh: AbstractMesh): boolean {
  return BACKDROP.has(mesh.name) || mesh.name.startsWith("__");
}

function dotDiameter(page: PageScene): number {
  const meshes = page.scene?.meshes.filter((m) => hasVertices(m) && m.isVisible && !isBackdrop(m)) ?? [];
  return DOT_TO_MODEL * Math.max(largestRadius(meshes) ?? 0, 0.001);
}

export function createMeasureTool(page: PageScene): MeasureTool {
  let measuring = false;
  let first: Vector3 | null = null;
  let lines: AbstractMesh[] = [];
  let dots: AbstractMesh[] = [];
  let detachedFrom: HTMLElement | null = null;

  const placeDot = (at: Vector3) => {
    const { scene, B } = page;
    if (!scene || !B) return;
    const dot = B.MeshBuilder.CreateSphere("__m_dot", { diameter: dotDiameter(page) }, scene);
    const material = new B.StandardMaterial("__m_dot_mat", scene);
    material.emissiveColor = B.Color3.FromHexString(ACCENT);
    material.disableLighting = true;
    dot.material = material;
    dot.position = at.clone();
    dot.renderingGroupId = 1;
    dot.isPickable = false;
    dots.push(dot);
  };

  const drawLine = (from: Vector3, to: Vector3) => {
    const { scene, B } = page;
    if (!scene || !B) return;
    const line = B.MeshBuilder.CreateLines("__m_line", { points: [from, to] }, scene);
    line.color = B.Color3.FromHexString(ACCENT);
    line.renderingGroupId = 1;
    line.isPickable = false;
    lines.push(line);
  };

  const onPick = (point: Vector3) => {
    placeDot(point);
    if (!first) {
      first = point;
      return;
    }
    drawLine(first, point);
    const distance = first.subtract(point).length();
    showToast(`Distance: ${distance.toFixed(3)} (units of source GLB)`, "ok");
    first = null;
  };

  page.host.addEventListener("pointerdown", (event) => {
    const scene = page.scene;
    if (!measuring || event.button !== 0 || !scene) return;
    const hit = scene.pick(scene.pointerX, scene.pointerY, isMeasurable);
    if (hit?.hit && hit.pickedPoint) onPick(hit.pickedPoint.clone());
  });

  const enter = () => {
    measuring = true;
    detachedFrom = page.host.querySelector("canvas") ?? page.host;
    page.viewer.getCamera()?.detachControl();
    showToast("Measure mode: click two points on the model");
  };

  const leave = () => {
    measuring = false;
    first = null;
    for (const mesh of [...lines, ...dots]) mesh.dispose(false, true);
    lines = [];
    dots = [];
    if (!detachedFrom) return;
    try {
      page.viewer.getCamera()?.attachControl(detachedFrom, true);
    } catch {
      // the camera may be gone with the viewer; nothing to give control back to
    }
    detachedFrom = null;
  };

  return { setMode: (on) => (on ? enter() : leave()) };
}
