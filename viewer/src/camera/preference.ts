// The projection a user last chose, kept in the page's local storage so it
// survives a reload. Storage can be unavailable (privacy modes, sandboxed frames).
export const CAMERA_MODE_KEY = "qorin_camera_mode";

export function readStoredProjection(): string | null {
  try {
    return window.localStorage.getItem(CAMERA_MODE_KEY);
  } catch {
    return null;
  }
}

export function storeProjection(orthographic: boolean): void {
  try {
    window.localStorage.setItem(CAMERA_MODE_KEY, orthographic ? "orthographic" : "perspective");
  } catch {
    // not kept: the next load opens in perspective
  }
}
