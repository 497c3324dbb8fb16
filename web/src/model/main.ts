// The model page: placeholder until the page modules land.
import { loadFonts } from "../common/fonts";
import { fetchManifest } from "../common/manifest";

loadFonts(FONT_ORIGIN);
void fetchManifest().then((manifest) => {
  const script = document.createElement("script");
  script.src = VIEWER_SCRIPT_URL;
  script.onload = () => {
    const viewer = (window as any).Qorin3DViewer.init(document.getElementById("viewer-host"), {
      modelUrl: manifest.contentUrl ?? manifest.glbUrl,
      showGround: true,
    });
    (window as any).__vistel = { viewer };
    document.getElementById("status-overlay")!.classList.add("hidden");
  };
  document.head.appendChild(script);
});
