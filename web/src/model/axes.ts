// Red, green and blue lines from the world origin: where a model sits
// relative to (0, 0, 0) is where most integration bugs show first.
import type { AbstractMesh, PageScene } from "./library";
import { modelExtent } from "./modelSize";

const AXES: Array<[name: string, colour: string, direction: [number, number, number]]> = [
  ["__vistel_axis_x", "#f85149", [1, 0, 0]],
  ["__vistel_axis_y", "#3fb950", [0, 1, 0]],
  ["__vistel_axis_z", "#58a6ff", [0, 0, 1]],
];

// Sized to the model, so they stay in the picture on a 6 cm board and on a
// 60 m hall alike; an empty scene gets half a unit.
const AXIS_TO_MODEL = 0.4;
const EMPTY_SCENE_LENGTH = 0.5;

export interface Axes {
  show(on: boolean): void;
  /** sizes the lines to the model now in the scene */
  fit(): void;
}

export function createAxes(page: PageScene): Axes {
  let lines: AbstractMesh[] | null = null;
  const length = () => {
    const extent = modelExtent(page.scene);
    return extent ? extent.radius * AXIS_TO_MODEL : EMPTY_SCENE_LENGTH;
  };
  // Unit lines, scaled to the length: resizing never rebuilds them.
  const build = (): AbstractMesh[] | null => {
    const { scene, B } = page;
    if (!scene || !B) return null;
    return AXES.map(([name, colour, [x, y, z]]) => {
      const points = [new B.Vector3(0, 0, 0), new B.Vector3(x, y, z)];
      const line = B.MeshBuilder.CreateLines(name, { points }, scene);
      line.color = B.Color3.FromHexString(colour);
      line.isPickable = false;
      line.renderingGroupId = 1; // drawn over the model
      return line;
    });
  };
  const fit = () => {
    const scale = length();
    for (const line of lines ?? []) line.scaling.setAll(scale);
  };
  return {
    show: (on) => {
      if (on && !lines) {
        lines = build();
        fit();
      }
      for (const line of lines ?? []) line.setEnabled(on);
    },
    fit,
  };
}
