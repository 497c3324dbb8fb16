// The projection a user last preferred, kept by the host page in local
// storage. Storage can be unavailable (privacy modes, sandboxed frames).
export const CAMERA_MODE_KEY = "qorin_camera_mode";

export function readStoredProjection(): string | null {
  try {
    return window.localStorage.getItem(CAMERA_MODE_KEY);
  } catch {
    return null;
  }
}
