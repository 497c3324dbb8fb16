// Markup of the round button icons. Each is drawn at 128 units and
// rasterised large so it stays crisp when the cube viewport grows.

export type IconKind = "home" | "fit" | "perspective" | "orthographic";

interface IconStyle {
  disc: string;
  discOpacity: number;
  stroke: string;
  strokeOpacity: number;
  fg: string;
  fgOpacity: number;
}

const NORMAL: IconStyle = {
  disc: "#373d43", discOpacity: 0.85, stroke: "#ffffff", strokeOpacity: 0.25, fg: "#ffffff", fgOpacity: 0.85,
};
const HOVERED: IconStyle = {
  disc: "#505860", discOpacity: 0.95, stroke: "#00b8b0", strokeOpacity: 0.6, fg: "#00b8b0", fgOpacity: 1,
};

function home(st: IconStyle): string {
  return `<path d="M64 30 L34 54 L94 54 Z" fill="${st.fg}"/>`
    + `<rect x="40" y="54" width="48" height="34" fill="${st.fg}"/>`
    + `<rect x="55" y="66" width="18" height="22" rx="1" fill="${st.disc}"/>`;
}

function fit(st: IconStyle): string {
  const brackets = ["M38 50 L38 38 L50 38", "M78 38 L90 38 L90 50", "M38 78 L38 90 L50 90", "M78 90 L90 90 L90 78"];
  const strokes = brackets
    .map((d) => `<path d="${d}" fill="none" stroke="${st.fg}" stroke-width="4.5" stroke-linecap="round" stroke-linejoin="round"/>`)
    .join("");
  return strokes + `<rect x="55" y="55" width="18" height="18" rx="2" fill="${st.fg}"/>`;
}

// Front, side and top faces of the little box; the orthographic one keeps
// its edges parallel.
const BOX_FACES: Record<"perspective" | "orthographic", [string, string, string]> = {
  perspective: ["M34 88 L76 88 L76 52 L34 52 Z", "M76 52 L82 40 L82 68 L76 88", "M34 52 L46 40 L82 40 L76 52"],
  orthographic: ["M36 86 L74 86 L74 52 L36 52 Z", "M74 52 L88 38 L88 72 L74 86", "M36 52 L50 38 L88 38 L74 52"],
};
const FACE_FILL_OPACITY = [0.12, 0.08, 0.04];

function box(kind: "perspective" | "orthographic", st: IconStyle): string {
  return BOX_FACES[kind]
    .map((d, i) => `<path d="${d}" fill="${st.fg}" fill-opacity="${FACE_FILL_OPACITY[i]}" stroke="${st.fg}" stroke-width="3" stroke-linejoin="round"/>`)
    .join("");
}

function foreground(kind: IconKind, st: IconStyle): string {
  if (kind === "home") return home(st);
  if (kind === "fit") return fit(st);
  return box(kind, st);
}

export function iconSvg(kind: IconKind, hovered: boolean): string {
  const st = hovered ? HOVERED : NORMAL;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024" viewBox="0 0 128 128">`
    + `<circle cx="64" cy="64" r="54" fill="${st.disc}" fill-opacity="${st.discOpacity}" `
    + `stroke="${st.stroke}" stroke-opacity="${st.strokeOpacity}" stroke-width="2.5"/>`
    + `<g opacity="${st.fgOpacity}">${foreground(kind, st)}</g>`
    + `</svg>`;
}

export function svgDataUrl(markup: string): string {
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(markup);
}
