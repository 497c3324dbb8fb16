// Red, green and blue lines from the world origin: where a model sits
// relative to (0, 0, 0) is where most integration bugs show first.
import { hasVertices, largestRadius, type AbstractMesh, type PageScene } from "./library";

const AXES: Array<[name: string, colour: string, direction: [number, number, number]]> = [
  ["__vistel_axis_x", "#f85149", [1, 0, 0]],
  ["__vistel_axis_y", "#3fb950", [0, 1, 0]],
  ["__vistel_axis_z", "#58a6ff", [0, 0, 1]],
];

// The library's ground and root node say nothing about the scene's size.
const NOT_CONTENT = new Set(["shadowGround", "ViewerRoot"]);

function sceneRadius(meshes: AbstractMesh[]): number {
  try {
    const sized = meshes.filter((m) => !NOT_CONTENT.has(m.name) && m.getBoundingInfo() && hasVertices(m));
    return largestRadius(sized) ?? 1;
  } catch {
    return 1;
  }
}

export function createAxes(page: PageScene): (on: boolean) => void {
  let lines: AbstractMesh[] | null = null;
  const build = (): AbstractMesh[] | null => {
    const { scene, B } = page;
    if (!scene || !B) return null;
    const length = Math.max(sceneRadius(scene.meshes) * 0.4, 0.5);
    return AXES.map(([name, colour, [x, y, z]]) => {
      const points = [new B.Vector3(0, 0, 0), new B.Vector3(x * length, y * length, z * length)];
      const line = B.MeshBuilder.CreateLines(name, { points }, scene);
      line.color = B.Color3.FromHexString(colour);
      line.isPickable = false;
      line.renderingGroupId = 1; // drawn over the model
      return line;
    });
  };
  return (on) => {
    if (on && !lines) lines = build();
    for (const line of lines ?? []) line.setEnabled(on);
  };
}
