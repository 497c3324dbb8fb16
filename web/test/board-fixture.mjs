// A circuit board as an exporter that writes millimetre numbers makes one:
// Y up, a 60 x 1.6 x 40 board with R1, R2, C1 and U1 standing on it. By
// glTF's rule its numbers are metres, so the board reads as 60 m across.
import { box, untextured } from "../../tools/geometry.mjs";
import { GlbBuilder } from "../../tools/glb.mjs";

const flat = (rgb) => ({ baseColorFactor: [...rgb, 1], metallicFactor: 0, roughnessFactor: 1 });

/** Where U1 lies, in the file's numbers (Y up): x and z of its centre, its side and its height above the board. */
export const U1 = { x: 15, z: 0, side: 10, height: 4 };
const BOARD_TOP = 1.6;

export function millimetreBoard() {
  const b = new GlbBuilder("qorin-vistel web tests");
  const part = (name, size, centre, colour) => {
    const geometry = b.addGeometry(untextured(box(size, centre)));
    b.addNode({ name, mesh: b.addMesh(name, [[geometry, b.material(name, flat(colour))]]) });
  };
  part("PCB", [60, BOARD_TOP, 40], [0, BOARD_TOP / 2, 0], [0.1, 0.45, 0.15]);
  part("R1", [3, 1, 1.5], [-20, BOARD_TOP + 0.5, 10], [0.2, 0.2, 0.7]);
  part("R2", [3, 1, 1.5], [-20, BOARD_TOP + 0.5, -10], [0.2, 0.2, 0.7]);
  part("C1", [4, 3, 4], [0, BOARD_TOP + 1.5, 12], [0.75, 0.6, 0.2]);
  part("U1", [U1.side, U1.height, U1.side], [U1.x, BOARD_TOP + U1.height / 2, U1.z], [0.85, 0.1, 0.1]);
  return b.toGlb();
}
