// The built-in environment's scene: a colourless photo studio. A soft grey
// room, darker below than above, with a large key softbox, a smaller fill
// on the other side and a long strip overhead. Radiance is linear and the
// same in red, green and blue everywhere.
//
// The room is described with Z up, the way the viewer's default scene
// stands. That scene is right-handed, and in a right-handed scene the engine
// mirrors Z when it looks up a cube map, so a world direction (x, y, z) reads
// the cube texel at (x, y, -z).

const normalize = (v) => {
  const l = Math.hypot(v[0], v[1], v[2]);
  return v.map((c) => c / l);
};
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];

function smoothstep(e0, e1, x) {
  const t = Math.min(Math.max((x - e0) / (e1 - e0), 0), 1);
  return t * t * (3 - 2 * t);
}

// A rectangular light seen at `centre` (world direction), `width` and
// `height` its angular half-extents in radians, with soft edges.
function softbox(centre, width, height, radiance) {
  const n = normalize(centre);
  const right = normalize(cross(n, [0, 0, 1]));
  const up = cross(right, n);
  return (d) => {
    const along = dot(d, n);
    if (along <= 0) return 0;
    const u = Math.atan2(dot(d, right), along) / width;
    const v = Math.atan2(dot(d, up), along) / height;
    // A rounded rectangle (superellipse) whose edge fades over 15%.
    const r = Math.pow(Math.pow(Math.abs(u), 6) + Math.pow(Math.abs(v), 6), 1 / 6);
    return radiance * (1 - smoothstep(0.85, 1.0, r));
  };
}

const LIGHTS = [
  softbox([0.7, -0.9, 0.8], 0.38, 0.3, 5), // key, in front and to the right
  softbox([-1.0, -0.3, 0.35], 0.3, 0.22, 1.8), // fill, left
  softbox([0, 0.2, 1], 0.12, 0.75, 3.5), // strip overhead
  softbox([-0.3, 1, 0.5], 0.25, 0.25, 2), // rim, behind
];

// Linear radiance of the studio in a unit world direction (Z up).
export function studioRadiance(d) {
  const h = d[2];
  const floor = 0.13, horizon = 0.35, ceiling = 0.52;
  let base = h < 0 ? floor + (horizon - floor) * Math.pow(1 + h, 3) : horizon + (ceiling - horizon) * smoothstep(0, 1, h);
  for (const light of LIGHTS) base += light(d);
  return base;
}

// Direction of a texel of a cube face in the engine's face order (+X, -X,
// +Y, -Y, +Z, -Z) and texel layout: a runs along the row, b down the rows.
const FACE_DIRECTIONS = [
  (a, b) => [1, -b, -a],
  (a, b) => [-1, -b, a],
  (a, b) => [a, 1, b],
  (a, b) => [a, -1, -b],
  (a, b) => [a, -b, 1],
  (a, b) => [-a, -b, -1],
];

export function cubeDirection(face, x, y, size) {
  const a = (2 * (x + 0.5)) / size - 1;
  const b = (2 * (y + 0.5)) / size - 1;
  return normalize(FACE_DIRECTIONS[face](a, b));
}

// The six faces of the studio as RGBA float data, `size` texels wide.
export function studioFaces(size) {
  return FACE_DIRECTIONS.map((_, face) => {
    const data = new Float32Array(size * size * 4);
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        const [cx, cy, cz] = cubeDirection(face, x, y, size);
        const value = studioRadiance([cx, cy, -cz]);
        data.set([value, value, value, 1], (y * size + x) * 4);
      }
    }
    return data;
  });
}
