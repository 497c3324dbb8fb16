// The model page: start-up, in order. Each step that can fail says which
// one did in the status overlay and stops there.
import { byId, errorMessage } from "../common/dom";
import { loadFonts } from "../common/fonts";
import { onOpening } from "../common/events";
import { setNotice } from "../common/notice";
import { fetchManifest, type Manifest } from "../common/manifest";
import { takeEngineRenderer, webglRenderer } from "../common/renderer";
import { MODEL_PAGE_REVEAL, bindSourceLabel } from "../common/reveal";
import { refuseSnapshots } from "../common/snapshotReply";
import { setStatus, showStartupError, startupEnded } from "../common/status";
import { showToast } from "../common/toast";
import { bindTooltips } from "../common/tooltip";
import { exposeVistel, listenForToggleMessages } from "./automation";
import { createAxes, type Axes } from "./axes";
import { addBackgroundLayer } from "./background";
import { createBottomLight } from "./bottomLight";
import { loadScript, viewerGlobal, type ModelLoadInfo, type PageScene, type ViewerHandle } from "./library";
import { createMeasureTool } from "./measure";
import { loadFailure, nothingToDrawReason } from "./modelFile";
import { modelExtent, modelMeshes } from "./modelSize";
import { keepPanelsBelowTitle } from "./panes";
import { createPartsPage, type PartsPage } from "./parts/partsPage";
import { startStatePoll } from "./poll";
import { followModelFile } from "./reload";
import { answerModelSnapshots } from "./snapshot";
import { waitForSceneReady } from "./sceneReady";
import { TOGGLE_FIELDS, createMirror, makeApplyToggle, type ToggleName } from "./toggles";
import { bindToolbar } from "./toolbar";

const REVEAL_ON_LOAD = "fire-reveal-on-load";

function modelUrlOf(manifest: Manifest): string | undefined {
  return manifest.contentUrl;
}

// The viewer runs Z-up either way. A standard glTF file is Y-up and is
// stood upright; with --kicad the model is taken as already Z-up, as KiCad
// exports it, and left as it is, which the label says.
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

// What the page keeps in step with the model: set once the page's own scene
// objects exist, which is always before the start model is in.
let axes: Axes | null = null;
let partsPage: PartsPage | null = null;
// The toolbar as the server's state has it, applied before a picture is drawn.
let followToggles: (toggles: Record<string, unknown>) => void = () => undefined;
let startModelIn = false;

/** After a model went in: says so when it has nothing to draw; true when it has. */
async function checkModelDrawn(viewer: ViewerHandle, url: string, report: (reason: string) => void): Promise<boolean> {
  axes?.fit();
  viewer.requestRender();
  const scene = viewer.getScene();
  if (modelMeshes(scene).length === 0) {
    report(await nothingToDrawReason(url));
    return false;
  }
  // Meshes whose every vertex is at one point, or none a finite number, draw nothing either.
  if (modelExtent(scene) === null) {
    report("its vertices all lie at one point or are not finite numbers, so it has no size to show");
    return false;
  }
  return true;
}

function modelEvents(url: string, viewer: () => ViewerHandle | null) {
  return {
    onModelLoaded(info: ModelLoadInfo): void {
      const n = info.nonFiniteVertices;
      if (n > 0) showToast(`Some vertices are not finite (${n}); framed the finite part`);
      startModelIn = true;
      void partsPage?.modelLoaded();
      const shown = viewer();
      if (!shown) return startupEnded();
      void checkModelDrawn(shown, url, (reason) => showStartupError(`The model has nothing to draw: ${reason}`))
        .finally(startupEnded);
    },
    onModelError(error: unknown): void {
      void loadFailure(url)
        .then(({ reason, unread }) => showStartupError(`Model failed to load: ${reason}`, unread ? undefined : errorMessage(error)))
        .finally(startupEnded);
    },
  };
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
  const modelUrl = modelUrlOf(manifest);
  let viewer: ViewerHandle | null = null;
  try {
    viewer = library.init(host, {
      zUp: true,
      showViewCube: true,
      showGround: true,
      initialViewMode: "perspective",
      modelUrl,
      rotateYUpToZUp: APPLY_ZUP,
      ...modelEvents(modelUrl ?? "model.glb", () => viewer),
    });
    return viewer;
  } catch (error) {
    // The engine's own words for this are not the user's.
    if (!webglRenderer()) showStartupError("The browser gives this page no WebGL2", errorMessage(error));
    else showStartupError(`Qorin3DViewer.init failed: ${errorMessage(error)}`);
    return null;
  }
}

function startPageScene(page: PageScene): PartsPage {
  const mirror = createMirror();
  const measure = createMeasureTool(page);
  // The viewer draws only when told something changed.
  const redrawn = (effect: (on: boolean) => void) => (on: boolean) => {
    effect(on);
    page.viewer.requestRender();
  };
  axes = createAxes(page);
  const applyToggle = makeApplyToggle(mirror, {
    ground: (on) => page.viewer.setGroundVisible(on),
    axes: redrawn(axes.show),
    bottomLight: redrawn(createBottomLight(page)),
    measure: redrawn(measure.setMode),
  });
  bindToolbar(mirror, applyToggle);
  followToggles = (toggles) => {
    for (const name of Object.keys(TOGGLE_FIELDS) as ToggleName[]) {
      const on = Boolean(toggles[name]);
      if (on !== mirror[TOGGLE_FIELDS[name]]) applyToggle(name, on);
    }
  };
  // A click on the scene picks a part, unless it is placing a measure point.
  const parts = createPartsPage(page.viewer, () => mirror.measure);
  partsPage = parts;
  if (startModelIn) void parts.modelLoaded();
  startStatePoll(mirror, applyToggle, (view) => parts.follow(view));
  applyToggle("axes", true);
  applyToggle("ground", true);
  applyToggle("bottom-light", false);
  listenForToggleMessages(applyToggle);
  exposeVistel({ viewer: page.viewer, BABYLON: page.B, applyToggle, getState: () => ({ ...mirror }) });
  return parts;
}

// A file `view` converts while the page is served: its steps in the status
// line until the model is there. A failed conversion is said as any failed
// start-up is; should a later version of the file convert, the page starts over.
function modelConverted(name: string): Promise<void> {
  return new Promise((resolve) => {
    let failed = false;
    let done = false;
    onOpening(({ state, text }) => {
      if (done) return;
      if (state === "converting") setStatus(text || "Converting…");
      if (state === "failed" && !failed) {
        failed = true;
        showStartupError(`${name} could not be converted: ${text.replace(/^convert .*?: /, "")}`);
        refuseSnapshots();
        startupEnded();
      }
      if (state !== "ready") return;
      done = true;
      if (failed) location.reload();
      else resolve();
    });
  });
}

// What the converter left out of the model (an image outside the model's
// folder, say) stays said while that version is shown.
function showConversionProblems(manifest: Manifest): void {
  const problems = Array.isArray(manifest.conversionProblems) ? manifest.conversionProblems.filter((p) => typeof p === "string") : [];
  setNotice("conversion-problems", problems.length === 0 ? null : `Left out of ${manifest.title ?? "the file"}: ${problems.join("; ")}`);
}

// A new version of a converted file may leave out more, or nothing.
async function modelReloaded(parts: PartsPage): Promise<void> {
  await parts.modelReloaded();
  const manifest = await fetchManifest().catch(() => null);
  if (manifest) showConversionProblems(manifest);
}

async function start(): Promise<void> {
  loadFonts(FONT_ORIGIN);
  let manifest: Manifest;
  try {
    manifest = await fetchManifest();
  } catch (error) {
    showStartupError(`Manifest fetch failed: ${errorMessage(error)}`);
    return refuseSnapshots();
  }
  bindTitle(manifest);
  keepPanelsBelowTitle();
  if (manifest.converting === true) {
    await modelConverted(String(manifest.title ?? "The file"));
    manifest = await fetchManifest().catch(() => manifest);
  }
  showConversionProblems(manifest);
  const host = byId("viewer-host");
  const viewer = await mountViewer(host, manifest);
  if (!viewer) return refuseSnapshots();
  const B = viewerGlobal()?.BABYLON ?? null;
  const scene = viewer.getScene();
  takeEngineRenderer(scene?.getEngine());
  try {
    addBackgroundLayer(scene, B);
  } catch {
    // optional: the library's own backdrop stays
  }
  waitForSceneReady(viewer);
  const parts = startPageScene({ viewer, scene, B, host });
  followModelFile(viewer, modelUrlOf(manifest) ?? "model.glb", (url, report) => checkModelDrawn(viewer, url, report), () => modelReloaded(parts));
  answerModelSnapshots(viewer, () => parts.catchUp(followToggles));
}

void start();
