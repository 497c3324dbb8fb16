// The three round buttons beside the cube and their icon textures.
import { Color3, DynamicTexture, Mesh, MeshBuilder, Scene, StandardMaterial } from "../babylon";
import { IconKind, iconSvg } from "./icons";
import { createSvgTexture } from "./textures";

export interface CubeButton {
  mesh: Mesh;
  material: StandardMaterial;
  tooltip: string;
  hovered: boolean;
}

export interface CubeButtons {
  home: CubeButton;
  fit: CubeButton;
  viewMode: CubeButton;
  /** ordered top to bottom */
  all: CubeButton[];
  /** normal and hovered texture of every icon */
  icons: Record<IconKind, [DynamicTexture, DynamicTexture]>;
}

const ICON_KINDS: IconKind[] = ["home", "fit", "perspective", "orthographic"];

function createButton(scene: Scene, name: string, tooltip: string): CubeButton {
  const mesh = MeshBuilder.CreatePlane(name, { size: 1.5 }, scene);
  mesh.billboardMode = Mesh.BILLBOARDMODE_ALL;
  mesh.isPickable = false;
  mesh.enablePointerMoveEvents = true;
  mesh.visibility = 0;
  const material = new StandardMaterial(`${name}Mat`, scene);
  material.emissiveColor = Color3.White();
  material.disableLighting = true;
  material.useAlphaFromDiffuseTexture = true;
  material.backFaceCulling = false;
  mesh.material = material;
  return { mesh, material, tooltip, hovered: false };
}

export function createButtons(scene: Scene, nextTextureName: () => string): CubeButtons {
  const icons = {} as CubeButtons["icons"];
  for (const kind of ICON_KINDS) {
    icons[kind] = [
      createSvgTexture(nextTextureName(), iconSvg(kind, false), scene),
      createSvgTexture(nextTextureName(), iconSvg(kind, true), scene),
    ];
  }
  const home = createButton(scene, "homeButton", "Home");
  const fit = createButton(scene, "fitButton", "Fit All");
  const viewMode = createButton(scene, "viewModeButton", "View Mode");
  return { home, fit, viewMode, all: [home, fit, viewMode], icons };
}

export function showIcon(button: CubeButton, textures: [DynamicTexture, DynamicTexture]): void {
  button.material.diffuseTexture = textures[button.hovered ? 1 : 0];
}
