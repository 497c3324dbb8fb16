// The model page: start-up, in order. Each step that can fail says which
// one did in the status overlay and stops there.
import { byId, errorMessage } from "../common/dom";
import { loadFonts } from "../common/fonts";
import { fetchManifest, type Manifest } from "../common/manifest";
import { MODEL_PAGE_REVEAL, bindSourceLabel } from "../common/reveal";
import { setStatus, showStartupError } from "../common/status";
import { showToast } from "../common/toast";
import { bindTooltips } from "../common/tooltip";
import { exposeVistel, listenForToggleMessages } from "./automation";
import { createAxes } from "./axes";
import { addBackgroundLayer } from "./background";
import { createBottomLight } from "./bottomLight";
import { loadScript, viewerGlobal, type ModelLoadInfo, type PageScene, type ViewerHandle } from "./library";
import { createMeasureTool } from "./measure";
import { startStatePoll } from "./poll";
import { followModelFile } from "./reload";
import { answerModelSnapshots } from "./snapshot";
import { waitForSceneReady } from "./sceneReady";
import { createMirror, makeApplyToggle } from "./toggles";
import { bindToolbar } from "./toolbar";

const REVEAL_ON_LOAD = "fire-reveal-on-load";

function modelUrlOf(manifest: Manifest): string | undefined {
  return manifest.contentUrl || manifest.glbUrl;
}

// --kicad only changes this label: the viewer runs Z-up either way.
function sourceLabelText(manifest: Manifest): string {
  const source = String(manifest.source ?? "");
  return APPLY_ZUP ? source : `${source}  · kicad mode`;
}

function bindTitle(manifest: Manifest): void {
  const label = byId("title-src");
  bindSourceLabel(label, sourceLabelText(manifest), MODEL_PAGE_REVEAL);
  bindTooltips();
  if (location.search.includes(REVEAL_ON_LOAD)) window.setTimeout(() => label.click(), 600);
}

function onModelLoaded(info: ModelLoadInfo): void {
  const n = info.nonFiniteVertices;
  if (n > 0) showToast(`Some vertices are not finite (${n}); framed the finite part`);
}

function onModelError(error: unknown): void {
  showStartupError(`Model failed to load: ${errorMessage(error)}`);
}

/** Loads and mounts the viewer; null when a step failed (already shown). */
async function mountViewer(host: HTMLElement, manifest: Manifest): Promise<ViewerHandle | null> {
  setStatus("Loading Qorin3DViewer bundle…");
  try {
    await loadScript(VIEWER_SCRIPT_URL);
  } catch {
    showStartupError("Failed to load viewer/qorin-3d-viewer.min.js");
    return null;
  }
  const library = viewerGlobal();
  if (!library) {
    showStartupError("Qorin3DViewer global missing after bundle load");
    return null;
  }
  setStatus("Initializing scene…");
  try {
    return library.init(host, {
      zUp: true,
      showViewCube: true,
      showGround: true,
      initialViewMode: "perspective",
      modelUrl: modelUrlOf(manifest),
      onModelLoaded,
      onModelError,
    });
  } catch (error) {
    showStartupError(`Qorin3DViewer.init failed: ${errorMessage(error)}`);
    return null;
  }
}

function startPageScene(page: PageScene): void {
  const mirror = createMirror();
  const measure = createMeasureTool(page);
  // The viewer draws only when told something changed.
  const redrawn = (effect: (on: boolean) => void) => (on: boolean) => {
    effect(on);
    page.viewer.requestRender();
  };
  const applyToggle = makeApplyToggle(mirror, {
    ground: (on) => page.viewer.setGroundVisible(on),
    axes: redrawn(createAxes(page)),
    bottomLight: redrawn(createBottomLight(page)),
    measure: redrawn(measure.setMode),
  });
  bindToolbar(mirror, applyToggle);
  startStatePoll(mirror, applyToggle);
  applyToggle("axes", true);
  applyToggle("ground", true);
  applyToggle("bottom-light", false);
  listenForToggleMessages(applyToggle);
  exposeVistel({ viewer: page.viewer, BABYLON: page.B, applyToggle, getState: () => ({ ...mirror }) });
}

async function start(): Promise<void> {
  loadFonts(FONT_ORIGIN);
  let manifest: Manifest;
  try {
    manifest = await fetchManifest();
  } catch (error) {
    showStartupError(`Manifest fetch failed: ${errorMessage(error)}`);
    return;
  }
  bindTitle(manifest);
  const host = byId("viewer-host");
  const viewer = await mountViewer(host, manifest);
  if (!viewer) return;
  const B = viewerGlobal()?.BABYLON ?? null;
  const scene = viewer.getScene();
  try {
    addBackgroundLayer(scene, B);
  } catch {
    // optional: the library's own backdrop stays
  }
  waitForSceneReady(viewer);
  startPageScene({ viewer, scene, B, host });
  followModelFile(viewer, modelUrlOf(manifest) ?? "model.glb");
  answerModelSnapshots(viewer);
}

void start();
