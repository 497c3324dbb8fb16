// Entry of the viewer library: the window global Qorin3DViewer.
import "@babylonjs/loaders/glTF";
import { Color3, DynamicTexture, MeshBuilder, StandardMaterial, Vector3 } from "./babylon";
import { ViewerComponent } from "./ViewerComponent";
import { addLaserEtch, rotateYUpToZUp } from "./modelUtils";
import { useCarriedDecoders } from "./decoders";
import type { ViewerHandle, ViewerOptions } from "./viewerHandle";
import type { PageContext } from "./viewerContext";

// One viewer per page: a second mount while one is up reuses what it draws with.
const page: PageContext = { current: null };

function init(host: HTMLElement, options?: ViewerOptions | null): ViewerHandle {
  return new ViewerComponent(host, options ?? {}, page).mount();
}

useCarriedDecoders();

const Qorin3DViewer = {
  init,
  rotateYUpToZUp,
  addLaserEtch,
  BABYLON: { DynamicTexture, StandardMaterial, MeshBuilder, Vector3, Color3 },
};

(window as unknown as { Qorin3DViewer: typeof Qorin3DViewer }).Qorin3DViewer = Qorin3DViewer;
