// Flat-shaded primitives for the sample models, as plain arrays of
// positions, normals, texture coordinates and triangle indices.

// Each face: normal, then the two in-plane axes (u right, v up as seen from
// outside) so that (u, v, n) is right-handed and triangles wind
// counter-clockwise, as glTF expects.
const BOX_FACES = [
  { n: [1, 0, 0], u: [0, 0, -1], v: [0, 1, 0] },
  { n: [-1, 0, 0], u: [0, 0, 1], v: [0, 1, 0] },
  { n: [0, 1, 0], u: [1, 0, 0], v: [0, 0, -1] },
  { n: [0, -1, 0], u: [1, 0, 0], v: [0, 0, 1] },
  { n: [0, 0, 1], u: [1, 0, 0], v: [0, 1, 0] },
  { n: [0, 0, -1], u: [-1, 0, 0], v: [0, 1, 0] },
];

function empty() {
  return { positions: [], normals: [], uvs: [], indices: [] };
}

function pushQuad(g, corner, du, dv, n) {
  const base = g.positions.length / 3;
  const corners = [[0, 0], [1, 0], [1, 1], [0, 1]];
  for (const [s, t] of corners) {
    for (let k = 0; k < 3; k++) g.positions.push(corner[k] + s * du[k] + t * dv[k]);
    g.normals.push(...n);
    g.uvs.push(s, 1 - t);
  }
  g.indices.push(base, base + 1, base + 2, base, base + 2, base + 3);
}

// An axis-aligned box of size [sx, sy, sz] centred at `center`; `faces`
// picks a subset of the six faces by index (+x, -x, +y, -y, +z, -z).
export function box(size, center = [0, 0, 0], faces = [0, 1, 2, 3, 4, 5]) {
  const g = empty();
  for (const f of faces) {
    const { n, u, v } = BOX_FACES[f];
    const half = (axis) => axis.map((a, k) => a * size[k] / 2);
    const hn = half(n), hu = half(u), hv = half(v);
    const corner = center.map((c, k) => c + hn[k] - hu[k] - hv[k]);
    pushQuad(g, corner, hu.map((x) => 2 * x), hv.map((x) => 2 * x), n);
  }
  return g;
}

// A closed cylinder along +y with its base centre at `base`.
export function cylinder(radius, height, base = [0, 0, 0], segments = 24) {
  const g = empty();
  const [bx, by, bz] = base;
  const ring = (i) => {
    const a = (2 * Math.PI * i) / segments;
    return [Math.cos(a), Math.sin(a)];
  };
  for (let i = 0; i < segments; i++) {
    const [c0, s0] = ring(i);
    const [c1, s1] = ring(i + 1);
    const start = g.positions.length / 3;
    // Side quad, smooth normals.
    g.positions.push(bx + radius * c0, by, bz - radius * s0, bx + radius * c1, by, bz - radius * s1,
      bx + radius * c1, by + height, bz - radius * s1, bx + radius * c0, by + height, bz - radius * s0);
    g.normals.push(c0, 0, -s0, c1, 0, -s1, c1, 0, -s1, c0, 0, -s0);
    g.uvs.push(i / segments, 1, (i + 1) / segments, 1, (i + 1) / segments, 0, i / segments, 0);
    g.indices.push(start, start + 1, start + 2, start, start + 2, start + 3);
  }
  for (const [y, ny] of [[by + height, 1], [by, -1]]) {
    const center = g.positions.length / 3;
    g.positions.push(bx, y, bz);
    g.normals.push(0, ny, 0);
    g.uvs.push(0.5, 0.5);
    for (let i = 0; i <= segments; i++) {
      const [c, s] = ring(i);
      g.positions.push(bx + radius * c, y, bz - radius * s);
      g.normals.push(0, ny, 0);
      g.uvs.push(0.5 + c / 2, 0.5 + s / 2);
    }
    for (let i = 0; i < segments; i++) {
      const a = center + 1 + i, b = center + 2 + i;
      if (ny > 0) g.indices.push(center, a, b);
      else g.indices.push(center, b, a);
    }
  }
  return g;
}

export function merge(...parts) {
  const g = empty();
  for (const p of parts) {
    const base = g.positions.length / 3;
    g.positions.push(...p.positions);
    g.normals.push(...p.normals);
    g.uvs.push(...p.uvs);
    g.indices.push(...p.indices.map((i) => i + base));
  }
  return g;
}

// Drops texture coordinates for meshes whose materials use no texture.
export function untextured(g) {
  return { positions: g.positions, normals: g.normals, indices: g.indices };
}
