// Binomial's Basis Universal transcoder (Emscripten build, carried by the
// program beside the viewer script). It is fetched the first time a model
// has a KTX2 texture, never with the viewer itself.

// Version of the pinned package the transcoder comes from, set by build.mjs:
// part of its URL, so a day-long cache never hands out an old build.
declare const BASIS_TRANSCODER_VERSION: string;

/** The part of the transcoder's KTX2File that the viewer uses. */
interface Ktx2File {
  isValid(): boolean;
  isHDR(): boolean;
  getWidth(): number;
  getHeight(): number;
  getLevels(): number;
  getFaces(): number;
  getLayers(): number;
  startTranscoding(): boolean;
  getImageLevelInfo(level: number, layer: number, face: number): { origWidth: number; origHeight: number };
  getImageTranscodedSizeInBytes(level: number, layer: number, face: number, format: number): number;
  transcodeImage(
    dst: Uint8Array, level: number, layer: number, face: number, format: number,
    getAlphaForOpaqueFormats: number, channel0: number, channel1: number,
  ): number;
  close(): void;
  delete(): void;
}

interface BasisModule {
  initializeBasis(): void;
  KTX2File: new (bytes: Uint8Array) => Ktx2File;
}

type BasisFactory = (options: { locateFile: (file: string) => string }) => Promise<BasisModule>;

/** The transcoder's cTFRGBA32: plain 8-bit RGBA, which every device can sample. */
const RGBA32 = 13;

export interface RgbaImage {
  width: number;
  height: number;
  data: Uint8Array;
}

let loading: Promise<BasisModule> | null = null;
// Transcode times are recorded for the first textures a page shows only: a
// viewer left open for hours, reloading a file, must not fill the timeline.
let measuresLeft = 64;

// A classic script element: the page's Content-Security-Policy trusts what
// the (trusted) viewer script adds, whereas a worker or an eval'd string
// would be refused. The script defines the global factory BASIS.
function addScript(url: string): Promise<BasisFactory> {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = url;
    script.async = true;
    script.onload = () => {
      const factory = (window as unknown as { BASIS?: BasisFactory }).BASIS;
      if (factory) resolve(factory);
      else reject(new Error("the KTX2 transcoder script defined no BASIS"));
    };
    script.onerror = () => reject(new Error(`could not load the KTX2 transcoder from ${url}`));
    document.head.appendChild(script);
  });
}

/** The transcoder below `base`, loaded once per page; a failed load is tried again by the next model. */
export function loadTranscoder(base: string): Promise<BasisModule> {
  if (!loading) {
    const start = performance.now();
    const query = `?v=${BASIS_TRANSCODER_VERSION}`;
    loading = addScript(`${base}basis_transcoder.js${query}`)
      .then((factory) => factory({ locateFile: (file) => `${base}${file}${query}` }))
      .then((basis) => {
        basis.initializeBasis();
        performance.measure("qorin:ktx2-transcoder", { start, end: performance.now() });
        return basis;
      })
      .catch((error: unknown) => {
        loading = null;
        throw error;
      });
  }
  return loading;
}

function levelZero(file: Ktx2File): RgbaImage {
  // isValid() only says the wrapper was made; bytes it could not parse show
  // as a file of no size.
  if (!file.isValid() || !file.getWidth() || !file.getHeight() || file.getLevels() < 1) {
    throw new Error("not a KTX2 file the transcoder can read");
  }
  if (file.isHDR()) throw new Error("HDR KTX2 textures are not supported");
  if (file.getFaces() !== 1 || (file.getLayers() || 1) !== 1) throw new Error("KTX2 cube maps and arrays are not supported");
  if (!file.startTranscoding()) throw new Error("the KTX2 transcoder could not start");
  const { origWidth: width, origHeight: height } = file.getImageLevelInfo(0, 0, 0);
  const data = new Uint8Array(file.getImageTranscodedSizeInBytes(0, 0, 0, RGBA32));
  if (data.length !== width * height * 4 || !file.transcodeImage(data, 0, 0, 0, RGBA32, 0, -1, -1)) {
    throw new Error("the KTX2 transcoder failed on the first level");
  }
  return { width, height, data };
}

/**
 * The full-size image of a KTX2 file as RGBA, top row first (as a glTF image
 * is stored). Smaller levels are made by the GPU from this one, so a file
 * with or without its own levels is handled alike, with one transcode.
 */
export function transcodeToRgba(basis: BasisModule, bytes: Uint8Array): RgbaImage {
  const start = performance.now();
  const file = new basis.KTX2File(bytes);
  try {
    const image = levelZero(file);
    if (measuresLeft-- > 0) {
      performance.measure("qorin:ktx2-transcode", {
        start, end: performance.now(), detail: { width: image.width, height: image.height },
      });
    }
    return image;
  } finally {
    file.close();
    file.delete();
  }
}
