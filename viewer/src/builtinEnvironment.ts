// The studio environment that travels inside the library, so a page lights
// its model without fetching anything.
import { CubeTexture, Scene } from "./babylon";
import envDataUrl from "../assets/studio.env";

const ENV_TYPE = "application/octet-stream";

/** Bytes of a data URL, base64 or percent-encoded. */
export function decodeDataUrl(dataUrl: string): Uint8Array<ArrayBuffer> {
  const comma = dataUrl.indexOf(",");
  const header = dataUrl.slice(0, comma);
  const body = dataUrl.slice(comma + 1);
  if (header.endsWith(";base64")) {
    const binary = atob(body);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  return new TextEncoder().encode(decodeURIComponent(body));
}

let builtinUrl: string | null = null;

/** An object URL of the built-in ".env" data, made once per page. */
export function builtinEnvironmentUrl(): string {
  if (!builtinUrl) {
    const blob = new Blob([decodeDataUrl(envDataUrl)], { type: ENV_TYPE });
    builtinUrl = URL.createObjectURL(blob);
  }
  return builtinUrl;
}

/** A prefiltered cube texture from `url`, or from the built-in data. */
export function loadEnvironment(scene: Scene, url?: string): CubeTexture {
  if (url) return CubeTexture.CreateFromPrefilteredData(url, scene);
  return CubeTexture.CreateFromPrefilteredData(builtinEnvironmentUrl(), scene, ".env");
}
