// Measure mode: two clicks on the model give the straight distance between
// the picked points, written on the line between them until measure mode
// ends. Camera controls are detached meanwhile so a click is a pick, not the
// start of an orbit.
import { showToast } from "../common/toast";
import { formatDistance } from "./distance";
import type { AbstractMesh, PageScene, Scene, Vector3 } from "./library";
import { modelExtent } from "./modelSize";

const ACCENT = "#00b8b0";

export interface MeasureTool {
  setMode(on: boolean): void;
}

/** The picks a measurement may land on: the model, not the page's own marks or the ground. */
function isMeasurable(mesh: AbstractMesh): boolean {
  return mesh.isPickable && !mesh.name.startsWith("__vistel_") && mesh.name !== "shadowGround";
}

// Dots are sized to the model, so they mark a point on a 6 cm board and on
// a 60 m hall alike.
const DOT_TO_MODEL = 0.02;
const SMALLEST_MODEL = 0.001;

/** One measured distance: its line, and its label kept over the line's middle. */
interface Measurement {
  line: AbstractMesh;
  middle: Vector3;
  label: HTMLElement;
}

function addLabel(host: HTMLElement, text: string): HTMLElement {
  const label = document.createElement("div");
  label.className = "measure-label";
  label.textContent = text;
  host.appendChild(label);
  return label;
}

// Where the line's middle is on screen, for the page's own camera (a
// snapshot draws the same scene through a camera of its own).
function placeLabel(scene: Scene, measurement: Measurement, B: NonNullable<PageScene["B"]>): void {
  const camera = scene.activeCamera;
  if (!camera) return;
  const engine = scene.getEngine();
  const viewport = camera.viewport.toGlobal(engine.getRenderWidth(), engine.getRenderHeight());
  const at = B.Vector3.Project(measurement.middle, measurement.line.getWorldMatrix(), scene.getTransformMatrix(), viewport);
  const inView = at.z >= 0 && at.z <= 1;
  measurement.label.hidden = !inView;
  // Render pixels to the page's: a software renderer draws at half the resolution while the camera moves.
  const scale = engine.getHardwareScalingLevel();
  measurement.label.style.transform = `translate(${Math.round(at.x * scale)}px, ${Math.round(at.y * scale)}px) translate(-50%, -50%)`;
}

export function createMeasureTool(page: PageScene): MeasureTool {
  let measuring = false;
  let first: Vector3 | null = null;
  let measurements: Measurement[] = [];
  let dots: AbstractMesh[] = [];
  let detachedFrom: HTMLElement | null = null;

  const placeLabels = () => {
    const { scene, B } = page;
    if (!scene || !B || scene.activeCamera !== page.viewer.getCamera()) return;
    for (const measurement of measurements) placeLabel(scene, measurement, B);
  };
  // Every frame the page draws moves the labels with the model.
  page.scene?.onAfterRenderObservable.add(placeLabels);

  const placeDot = (at: Vector3) => {
    const { scene, B } = page;
    if (!scene || !B) return;
    const diameter = DOT_TO_MODEL * Math.max(modelExtent(scene)?.radius ?? 0, SMALLEST_MODEL);
    const dot = B.MeshBuilder.CreateSphere("__m_dot", { diameter }, scene);
    const material = new B.StandardMaterial("__m_dot_mat", scene);
    material.emissiveColor = B.Color3.FromHexString(ACCENT);
    material.disableLighting = true;
    dot.material = material;
    dot.position = at.clone();
    dot.renderingGroupId = 1;
    dot.isPickable = false;
    dots.push(dot);
  };

  const measure = (from: Vector3, to: Vector3) => {
    const { scene, B } = page;
    if (!scene || !B) return;
    const line = B.MeshBuilder.CreateLines("__m_line", { points: [from, to] }, scene);
    line.color = B.Color3.FromHexString(ACCENT);
    line.renderingGroupId = 1;
    line.isPickable = false;
    const metres = from.subtract(to).length();
    const text = formatDistance(metres, modelExtent(scene)?.longest ?? metres);
    const measurement = { line, middle: from.add(to).scale(0.5), label: addLabel(page.host, text) };
    measurements.push(measurement);
    placeLabel(scene, measurement, B);
    showToast(`Distance: ${text}`, "ok");
  };

  const onPick = (point: Vector3) => {
    placeDot(point);
    if (first) {
      measure(first, point);
      first = null;
    } else {
      first = point;
    }
    page.viewer.requestRender();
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
    for (const { line, label } of measurements) {
      line.dispose(false, true);
      label.remove();
    }
    for (const dot of dots) dot.dispose(false, true);
    measurements = [];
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
