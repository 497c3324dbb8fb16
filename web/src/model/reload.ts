// Live reload of the model page: a new version of the file replaces the
// model in place. The camera, the projection, the toolbar and the view
// state (hidden parts, selection, section) stay as the user left them; only
// the meshes change. A version that cannot be shown leaves a notice up
// until a good one comes; the server announces a file left cut short,
// empty, deleted or not a .glb once it has stayed so for 2 s, so the notice
// comes a few seconds after the file went bad.
import { errorMessage } from "../common/dom";
import { latestOnly, onRevision, revisionUrl } from "../common/events";
import { setNotice } from "../common/notice";
import { startupErrorText } from "../common/status";
import { showToast } from "../common/toast";
import type { ViewerHandle } from "./library";
import { loadFailure } from "./modelFile";

/** Checks a model that went in; reports why it draws nothing and resolves false. */
export type CheckDrawn = (url: string, report: (reason: string) => void) => Promise<boolean>;

/** `reloaded` runs once a new version is in and checked, before any picture waiting for it is drawn. */
export function followModelFile(viewer: ViewerHandle, modelUrl: string, checkDrawn: CheckDrawn, reloaded: () => Promise<void>): void {
  onRevision(
    latestOnly(async (revision) => {
      // A page whose first model never showed has nothing to keep: it starts over.
      if (startupErrorText() !== null) return location.reload();
      const url = revisionUrl(modelUrl, revision);
      try {
        await viewer.reloadModel(url);
      } catch (error) {
        const { reason, unread } = await loadFailure(url);
        const detail = unread ? "" : ` (${errorMessage(error)})`;
        setNotice("reload", `The new version did not load: ${reason}${detail}. The last good version stays on screen.`);
        return;
      }
      const drawn = await checkDrawn(url, (reason) => setNotice("reload", `The new version has nothing to draw: ${reason}.`));
      // Hidden parts, the selection and the section come back by name, once
      // the version was checked with every part shown.
      await reloaded();
      if (!drawn) return;
      setNotice("reload", null);
      showToast("Model reloaded");
    }),
  );
}
