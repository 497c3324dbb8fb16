// The view cube's page-side pieces: the button tooltip and the projection
// menu, shown over the canvas at the pointer. Their look lives in the
// stylesheet; only positions are set here.

// The click that opened the menu reaches the window after the open; it must
// not close the menu again.
const OPEN_GRACE_MS = 300;
const ANCHOR_OFFSET = 12;

interface ProjectionChoice {
  label: string;
  orthographic: boolean;
}

const CHOICES: ProjectionChoice[] = [
  { label: "Perspective", orthographic: false },
  { label: "Orthographic", orthographic: true },
];

export class ViewCubeOverlay {
  private tooltipText: string | null = null;
  private anchor = { x: 0, y: 0 };
  private tooltip: HTMLDivElement | null = null;
  private menu: HTMLDivElement | null = null;
  private openedAt = 0;

  constructor(
    private readonly container: HTMLElement,
    private readonly setProjection: (orthographic: boolean) => void,
    private readonly getProjection: () => boolean,
  ) {
    window.addEventListener("keydown", this.onKeyDown);
    window.addEventListener("click", this.onWindowClick);
  }

  onTooltip(text: string | null, x: number, y: number): void {
    this.tooltipText = text;
    this.anchor = { x, y };
    this.renderTooltip();
  }

  onViewModeClick(x: number, y: number): void {
    this.tooltipText = null;
    this.anchor = { x, y };
    if (this.menu) {
      this.closeMenu();
    } else {
      this.openMenu();
    }
    this.renderTooltip();
  }

  dispose(): void {
    window.removeEventListener("keydown", this.onKeyDown);
    window.removeEventListener("click", this.onWindowClick);
    this.closeMenu();
    this.tooltipText = null;
    this.renderTooltip();
  }

  // Hangs the element to the left of and below the anchor.
  private place(el: HTMLElement): void {
    el.style.left = `${this.anchor.x - ANCHOR_OFFSET - el.offsetWidth}px`;
    el.style.top = `${this.anchor.y + ANCHOR_OFFSET}px`;
  }

  private renderTooltip(): void {
    const show = this.tooltipText !== null && !this.menu;
    if (!show) {
      this.tooltip?.remove();
      this.tooltip = null;
      return;
    }
    if (!this.tooltip) {
      this.tooltip = document.createElement("div");
      this.tooltip.className = "vcube-tooltip";
      this.container.appendChild(this.tooltip);
    }
    this.tooltip.textContent = this.tooltipText;
    this.place(this.tooltip);
  }

  private openMenu(): void {
    const menu = document.createElement("div");
    menu.className = "vcube-dropdown";
    const orthographic = this.getProjection();
    for (const choice of CHOICES) menu.appendChild(this.menuItem(choice, choice.orthographic === orthographic));
    this.container.appendChild(menu);
    this.menu = menu;
    this.openedAt = performance.now();
    this.place(menu);
  }

  private menuItem(choice: ProjectionChoice, active: boolean): HTMLButtonElement {
    const item = document.createElement("button");
    item.type = "button";
    item.className = active ? "vcube-dropdown-item active" : "vcube-dropdown-item";
    const check = document.createElement("span");
    check.className = "vcube-check";
    check.textContent = active ? "✓" : "";
    item.append(check, choice.label);
    item.addEventListener("click", (e) => {
      e.stopPropagation();
      if (this.getProjection() !== choice.orthographic) this.setProjection(choice.orthographic);
      this.closeMenu();
    });
    return item;
  }

  private closeMenu(): void {
    this.menu?.remove();
    this.menu = null;
    this.renderTooltip();
  }

  private readonly onKeyDown = (e: KeyboardEvent): void => {
    if (e.key === "Escape" && this.menu) this.closeMenu();
  };

  private readonly onWindowClick = (e: MouseEvent): void => {
    if (!this.menu) return;
    if (performance.now() - this.openedAt <= OPEN_GRACE_MS) return;
    if (e.target instanceof Node && this.menu.contains(e.target)) return;
    this.closeMenu();
  };
}
