// A warm fill from below, made by lifting the library's hemispheric light:
// it shows the undersides of parts (leads, balls, pads) without a new light.
import type { Color3, PageScene, Scene } from "./library";

type HemisphericLight = Scene["lights"][number] & { groundColor: Color3 };

export function createBottomLight(page: PageScene): (on: boolean) => void {
  let found: { light: HemisphericLight; groundColor: Color3; intensity: number } | null = null;
  const find = () => {
    if (found || !page.scene) return found;
    const light = page.scene.lights.find((l) => l.getClassName() === "HemisphericLight") as HemisphericLight | undefined;
    if (light) found = { light, groundColor: light.groundColor.clone(), intensity: light.intensity };
    return found;
  };
  return (on) => {
    const hemi = find();
    if (!hemi) return;
    if (on) {
      hemi.light.groundColor = hemi.groundColor.clone().set(0.7, 0.65, 0.55);
      hemi.light.intensity = Math.max(hemi.light.intensity, 1.5);
    } else {
      hemi.light.groundColor = hemi.groundColor.clone();
      hemi.light.intensity = hemi.intensity;
    }
  };
}
