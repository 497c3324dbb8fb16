// Loading the model, replacing it with a new version of its file, clearing
// it, and the nodes a host page adds beside it. Every change of the model is
// told on (`changed`), so the other features start afresh with it.
import type { Node } from "../babylon";
import { countNonFiniteVertices } from "../finiteBounds";
import { hasVertices } from "../meshSets";
import { importModel } from "../modelLoading";
import type { ContentRootOptions, ModelLoadInfo } from "../viewerHandle";
import { ContextFeature } from "../viewerFeature";
import type { ModelRoots } from "./modelRoots";
import { replaceModel } from "./modelReload";
import type { Staging } from "./staging";

export class ModelLoading extends ContextFeature {
  constructor(
    private readonly roots: ModelRoots,
    private readonly staging: Staging,
    // Y-up glTF turned to stand in the Z-up scene.
    private readonly standUpright: boolean,
    private readonly changed: () => void,
  ) {
    super();
  }

  async load(url: string): Promise<ModelLoadInfo> {
    const context = this.live();
    if (!context) return { nonFiniteVertices: 0 };
    performance.mark("qorin:model-import-start");
    const result = await importModel(context.scene, url, this.standUpright);
    performance.mark("qorin:model-imported");
    const root = result.meshes[0];
    if (root) this.roots.modelRoots.push(root);
    this.changed();
    this.staging.addToShadows(result.meshes);
    context.refreshShadows();
    this.staging.frame(1);
    return { nonFiniteVertices: countNonFiniteVertices(result.meshes) };
  }

  async reload(url: string): Promise<ModelLoadInfo> {
    const context = this.live();
    if (!context) return { nonFiniteVertices: 0 };
    const info = await replaceModel(context, this.roots, this.staging, url, this.standUpright);
    this.changed();
    return info;
  }

  clear(): void {
    for (const root of this.roots.modelRoots) root.dispose(false, true);
    this.roots.modelRoots = [];
    this.changed();
    this.live()?.refreshShadows();
    this.live()?.camera.disableBounds();
  }

  addContentRoot(node: Node, options: ContentRootOptions = {}): void {
    if (this.roots.contentRoots.includes(node)) return;
    this.roots.contentRoots.push(node);
    const meshes = node.getChildMeshes(false);
    if (hasVertices(node)) meshes.push(node);
    this.staging.addToShadows(meshes, options);
    this.live()?.refreshShadows();
  }

  removeContentRoot(node: Node): void {
    this.roots.contentRoots = this.roots.contentRoots.filter((root) => root !== node);
    this.live()?.refreshShadows();
  }
}
