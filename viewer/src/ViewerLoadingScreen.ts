// The overlay shown over the canvas until the first model is in.
import { ILoadingScreen } from "./babylon";
import gifUrl from "../assets/loading.gif";

const FONT_STACK = '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif';

function buildOverlay(background: string, text: string): HTMLDivElement {
  const div = document.createElement("div");
  div.id = "babylonjsLoadingDiv";
  Object.assign(div.style, {
    position: "absolute", left: "0px", top: "0px", background,
    display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center",
    zIndex: "1000", pointerEvents: "none",
  });
  const image = document.createElement("img");
  image.src = gifUrl;
  Object.assign(image.style, { maxWidth: "15%", maxHeight: "15%", objectFit: "contain", marginBottom: "20px" });
  const label = document.createElement("div");
  label.textContent = text;
  Object.assign(label.style, { color: "white", fontSize: "14px", fontFamily: FONT_STACK });
  div.append(image, label);
  return div;
}

export class ViewerLoadingScreen implements ILoadingScreen {
  private overlay: HTMLDivElement | null = null;
  private observer: ResizeObserver | null = null;

  constructor(
    private readonly canvas: HTMLCanvasElement,
    public loadingUIText = "Loading...",
    public loadingUIBackgroundColor = "#bfbfbf",
  ) {}

  displayLoadingUI(): void {
    const parent = this.canvas.parentElement;
    if (this.overlay || !parent) return;
    const overlay = buildOverlay(this.loadingUIBackgroundColor, this.loadingUIText);
    const fit = () => {
      overlay.style.width = `${parent.clientWidth}px`;
      overlay.style.height = `${parent.clientHeight}px`;
    };
    fit();
    parent.appendChild(overlay);
    this.observer = new ResizeObserver(fit);
    this.observer.observe(parent);
    this.overlay = overlay;
  }

  hideLoadingUI(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.overlay?.remove();
    this.overlay = null;
  }
}
