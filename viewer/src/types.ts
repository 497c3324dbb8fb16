// How the view cube reports to the viewer component.
export interface ViewCubeCallbacks {
  /** text null hides the tooltip; x and y are canvas offsets in CSS pixels */
  onTooltip(text: string | null, x: number, y: number): void;
  onHomeClick(): void;
  onFitClick(): void;
  onViewModeClick(x: number, y: number): void;
}
