// Live reload of the model page: a new version of the file replaces the
// model in place. The camera, the projection and the toolbar stay as the
// user left them; only the meshes change.
import { byId, errorMessage } from "../common/dom";
import { latestOnly, onRevision, revisionUrl } from "../common/events";
import { showToast } from "../common/toast";
import type { ViewerHandle } from "./library";

// A page whose first model never loaded has nothing to keep: it starts over.
function startupFailed(): boolean {
  return byId("status-overlay").classList.contains("error");
}

export function followModelFile(viewer: ViewerHandle, modelUrl: string): void {
  onRevision(
    latestOnly(async (revision) => {
      if (startupFailed()) return location.reload();
      try {
        await viewer.reloadModel(revisionUrl(modelUrl, revision));
        showToast("Model reloaded");
      } catch (error) {
        showToast(`Reload failed: ${errorMessage(error)}`, "error");
      }
    }),
  );
}
