// The stage around what is shown: the camera fitted to it, the key light and
// its shadows placed and sized by it, and the shadow ground under it.
import type { AbstractMesh, Mesh } from "../babylon";
import { fitCamera, placeSpotLight } from "../framing";
import { type Box, drawableMeshes, hasVertices, worldBox } from "../meshSets";
import { receiveShadows } from "../meshShadows";
import { createShadowGround, disposeGround } from "../shadowGround";
import type { ContentRootOptions } from "../viewerHandle";
import { ContextFeature } from "../viewerFeature";
import type { ModelRoots } from "./modelRoots";

export class Staging extends ContextFeature {
  private ground: Mesh | null = null;

  constructor(private readonly roots: ModelRoots, private readonly zUp: boolean, private showGround: boolean) {
    super();
  }

  /** Fits the camera, the light and the ground to all that is shown; `factor` scales the camera's distance. */
  frame(factor = 1): void {
    const context = this.live();
    const roots = this.roots.all();
    if (!context || roots.length === 0) return;
    const box = worldBox(roots.flatMap((root) => drawableMeshes(root)));
    if (!box) return;
    fitCamera(context.camera, box, factor);
    if (context.spotLight) placeSpotLight(context.spotLight, box, this.zUp);
    this.placeGround(box);
    context.refreshShadows();
  }

  /**
   * A model replaced in place: the light, the ground and the far plane follow
   * its size, the camera stays where the user put it.
   */
  followModel(): void {
    const context = this.live();
    if (!context) return;
    const box = worldBox(this.roots.modelRoots.flatMap((root) => drawableMeshes(root)));
    if (!box) return;
    const { spotLight, camera } = context;
    if (spotLight) placeSpotLight(spotLight, box, this.zUp);
    this.placeGround(box);
    camera.maxZ = Math.max(camera.maxZ, camera.radius + box.diagonal * 20);
  }

  setGroundVisible(on: boolean): void {
    this.showGround = on;
    if (this.roots.all().length > 0) this.frame(1);
    else if (!on) this.ground = disposeGround(this.ground);
  }

  /** Lets the meshes take the light's shadow and cast their own, as `roles` says (both by default). */
  addToShadows(meshes: AbstractMesh[], roles: ContentRootOptions = {}): void {
    const generator = this.live()?.shadowGenerator;
    for (const mesh of meshes) {
      if (roles.receiveShadows !== false) receiveShadows(mesh);
      if (roles.castShadows !== false && hasVertices(mesh)) generator?.addShadowCaster(mesh, false);
    }
  }

  private placeGround(box: Box): void {
    const context = this.live();
    this.ground = disposeGround(this.ground);
    if (this.showGround && context) this.ground = createShadowGround(context.scene, box, this.zUp, context.spotLight?.intensity);
  }
}
