// Measure mode: two clicks on the model give the straight distance between
// the picked points, and how far apart they are along X, Y and Z, written on
// the line between them until measure mode ends. A click that does not move
// picks; a drag still orbits and the wheel still zooms. A point the section
// cut away is never picked: only what is drawn can be measured.
import { showToast } from "../common/toast";
import { formatDistance } from "./distance";
import type { AbstractMesh, PageScene, Scene, Vector3 } from "./library";
import { modelExtent } from "./modelSize";

const ACCENT = "#00b8b0";

export interface MeasureTool {
  setMode(on: boolean): void;
}

// A press and release this close together (CSS pixels) is a click, not a drag.
const CLICK_SLOP_PX = 4;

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

function addLabel(host: HTMLElement, distance: string, along: string): HTMLElement {
  const label = document.createElement("div");
  label.className = "measure-label";
  const main = Object.assign(document.createElement("span"), { className: "measure-distance", textContent: distance });
  const sides = Object.assign(document.createElement("span"), { className: "measure-along", textContent: along });
  label.append(main, sides);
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
  let pressedAt: { x: number; y: number } | null = null;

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
    const longest = modelExtent(scene)?.longest ?? metres;
    const text = formatDistance(metres, longest);
    const d = to.subtract(from);
    const along = `ΔX ${formatDistance(d.x, longest)}  ΔY ${formatDistance(d.y, longest)}  ΔZ ${formatDistance(d.z, longest)}`;
    const measurement = { line, middle: from.add(to).scale(0.5), label: addLabel(page.host, text, along) };
    measurements.push(measurement);
    placeLabel(scene, measurement, B);
    showToast(`Distance: ${text} (${along})`, "ok");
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
    pressedAt = measuring && event.button === 0 ? { x: event.clientX, y: event.clientY } : null;
  });
  page.host.addEventListener("pointerup", (event) => {
    const scene = page.scene;
    const pressed = pressedAt;
    pressedAt = null;
    if (!measuring || !pressed || event.button !== 0 || !scene || event.target !== page.host.querySelector("canvas")) return;
    if (Math.hypot(event.clientX - pressed.x, event.clientY - pressed.y) > CLICK_SLOP_PX) return;
    const point = page.viewer.parts.pointAt(scene.pointerX, scene.pointerY);
    if (point && page.B) onPick(new page.B.Vector3(...point));
  });

  const enter = () => {
    measuring = true;
    showToast("Measure mode: click two points on the model");
  };

  const leave = () => {
    measuring = false;
    first = null;
    pressedAt = null;
    for (const { line, label } of measurements) {
      line.dispose(false, true);
      label.remove();
    }
    for (const dot of dots) dot.dispose(false, true);
    measurements = [];
    dots = [];
  };

  return { setMode: (on) => (on ? enter() : leave()) };
}
