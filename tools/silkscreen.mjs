// The base-colour image of the textured sample: solder-mask green with white
// silkscreen outlines, gold pads and a line of lettering, drawn pixel by pixel.

const MASK = [18, 84, 38];
const SILK = [236, 236, 230];
const PAD = [214, 170, 86];

// 5 x 7 glyphs, one string of five bits per row.
const GLYPHS = {
  Q: ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
  O: ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
  R: ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
  I: ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
  N: ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
  V: ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
  S: ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
  T: ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
  E: ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
  L: ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
  U: ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
  1: ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
  "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
  " ": ["00000", "00000", "00000", "00000", "00000", "00000", "00000"],
};

function canvas(width, height) {
  const pixels = new Uint8Array(width * height * 3);
  const set = (x, y, color) => {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels.set(color, (y * width + x) * 3);
  };
  const fill = (x0, y0, w, h, color) => {
    for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) set(x, y, color);
  };
  const outline = (x0, y0, w, h, t, color) => {
    fill(x0, y0, w, t, color);
    fill(x0, y0 + h - t, w, t, color);
    fill(x0, y0, t, h, color);
    fill(x0 + w - t, y0, t, h, color);
  };
  const text = (x0, y0, s, scale, color) => {
    [...s].forEach((ch, i) => GLYPHS[ch].forEach((row, gy) => [...row].forEach((bit, gx) => {
      if (bit === "1") fill(x0 + (i * 6 + gx) * scale, y0 + gy * scale, scale, scale, color);
    })));
  };
  return { pixels, fill, outline, text };
}

export function silkscreenTexture() {
  const width = 320, height = 192;
  const c = canvas(width, height);
  c.fill(0, 0, width, height, MASK);
  c.outline(6, 6, width - 12, height - 12, 2, SILK);
  // A QFP footprint with its pin-1 dot.
  c.outline(40, 40, 72, 72, 2, SILK);
  c.fill(48, 48, 6, 6, SILK);
  for (let i = 0; i < 8; i++) {
    const t = 50 + i * 7;
    c.fill(t, 30, 4, 8, PAD);
    c.fill(t, 114, 4, 8, PAD);
    c.fill(30, t, 8, 4, PAD);
    c.fill(114, t, 8, 4, PAD);
  }
  // A column of two-pad chips with their outlines.
  for (let i = 0; i < 4; i++) {
    const y = 36 + i * 22;
    c.outline(150, y, 34, 16, 1, SILK);
    c.fill(153, y + 3, 8, 10, PAD);
    c.fill(173, y + 3, 8, 10, PAD);
  }
  // A pin header row.
  c.outline(204, 36, 92, 18, 2, SILK);
  for (let i = 0; i < 6; i++) c.fill(210 + i * 14, 41, 8, 8, PAD);
  c.text(24, 146, "QORIN-VISTEL", 3, SILK);
  c.text(236, 110, "U1", 3, SILK);
  return { width, height, pixels: c.pixels };
}
