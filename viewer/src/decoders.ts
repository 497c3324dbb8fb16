// The engine fetches its mesh decoders and KTX2 transcoder from a public
// host by default, so a compressed model would not load offline. The program
// carries them below "decoders/" beside this script, and serves them only
// when a model asks.
import { DracoDecoder } from "@babylonjs/core/Meshes/Compression/dracoDecoder";
import { MeshoptCompression } from "@babylonjs/core/Meshes/Compression/meshoptCompression";
import { useCarriedBasisTranscoder } from "./basisTextures";

// Versions of the pinned decoder packages, set by build.mjs: a new decoder
// gets a new URL, so a day-long cache never hands out the old one.
declare const DRACO_VERSION: string;
declare const MESHOPT_VERSION: string;

// Beside the running script (whatever path or port proxy the page came
// through); the page's own address when the script cannot be known.
function decoderBase(): string {
  const script = document.currentScript as HTMLScriptElement | null;
  return new URL("decoders/", script?.src || new URL("viewer/", location.href).href).href;
}

export function useCarriedDecoders(): void {
  const base = decoderBase();
  DracoDecoder.DefaultConfiguration = {
    wasmUrl: `${base}draco_wasm_wrapper_gltf.js?v=${DRACO_VERSION}`,
    wasmBinaryUrl: `${base}draco_decoder_gltf.wasm?v=${DRACO_VERSION}`,
    // Decoding on the page: a worker would need its own script loading
    // past the page's Content-Security-Policy, and the models are small.
    numWorkers: 0,
  };
  MeshoptCompression.Configuration = { decoder: { url: `${base}meshopt_decoder.js?v=${MESHOPT_VERSION}` } };
  useCarriedBasisTranscoder(base);
}
