// The parts of Babylon.js the viewer uses, each from its own module. The
// engine's package marks every module as having side effects, so importing
// from its root runs the whole engine (its WebGPU, XR, physics and node
// editors) before a page can draw; from here only what the viewer uses
// runs at start-up. The rest stays in the script for the scene inspector,
// which loads it on first use.
//
// The modules below without names add methods to the scene: picking,
// animations, the default environment, shadows, ".env" textures, the
// tint laid over a part (a mesh's overlay).
import "@babylonjs/core/Animations/animatable";
import "@babylonjs/core/Culling/ray";
import "@babylonjs/core/Helpers/sceneHelpers";
import "@babylonjs/core/Lights/Shadows/shadowGeneratorSceneComponent";
import "@babylonjs/core/Materials/Textures/Loaders/envTextureLoader";
import "@babylonjs/core/Rendering/outlineRenderer";

export { Animatable } from "@babylonjs/core/Animations/animatable";
export { Animation } from "@babylonjs/core/Animations/animation";
export { EasingFunction, QuadraticEase } from "@babylonjs/core/Animations/easing";
export { ArcRotateCamera } from "@babylonjs/core/Cameras/arcRotateCamera";
export { Camera } from "@babylonjs/core/Cameras/camera";
export { PickingInfo } from "@babylonjs/core/Collisions/pickingInfo";
export { Ray } from "@babylonjs/core/Culling/ray";
export { Constants } from "@babylonjs/core/Engines/constants";
export { Engine } from "@babylonjs/core/Engines/engine";
export { ShaderStore } from "@babylonjs/core/Engines/shaderStore";
export { EngineStore } from "@babylonjs/core/Engines/engineStore";
export { KeyboardEventTypes, KeyboardInfo } from "@babylonjs/core/Events/keyboardEvents";
export { PointerEventTypes, PointerInfo } from "@babylonjs/core/Events/pointerEvents";
export { HemisphericLight } from "@babylonjs/core/Lights/hemisphericLight";
export { ShadowGenerator } from "@babylonjs/core/Lights/Shadows/shadowGenerator";
export { SpotLight } from "@babylonjs/core/Lights/spotLight";
export { SceneLoader } from "@babylonjs/core/Loading/sceneLoader";
export { SceneLoaderFlags } from "@babylonjs/core/Loading/sceneLoaderFlags";
export { ImageProcessingConfiguration } from "@babylonjs/core/Materials/imageProcessingConfiguration";
export { Material } from "@babylonjs/core/Materials/material";
export { MaterialPluginBase } from "@babylonjs/core/Materials/materialPluginBase";
export { MultiMaterial } from "@babylonjs/core/Materials/multiMaterial";
export { PBRMetallicRoughnessMaterial } from "@babylonjs/core/Materials/PBR/pbrMetallicRoughnessMaterial";
export { ShaderMaterial } from "@babylonjs/core/Materials/shaderMaterial";
export { StandardMaterial } from "@babylonjs/core/Materials/standardMaterial";
export { EffectRenderer, EffectWrapper } from "@babylonjs/core/Materials/effectRenderer";
export { CubeTexture } from "@babylonjs/core/Materials/Textures/cubeTexture";
export { DynamicTexture } from "@babylonjs/core/Materials/Textures/dynamicTexture";
export { RawCubeTexture } from "@babylonjs/core/Materials/Textures/rawCubeTexture";
export { RenderTargetTexture } from "@babylonjs/core/Materials/Textures/renderTargetTexture";
export { Texture } from "@babylonjs/core/Materials/Textures/texture";
export { Color3, Color4 } from "@babylonjs/core/Maths/math.color";
export { Plane } from "@babylonjs/core/Maths/math.plane";
export { Matrix, Quaternion, Vector3, Vector4 } from "@babylonjs/core/Maths/math.vector";
export { Viewport } from "@babylonjs/core/Maths/math.viewport";
export { AbstractMesh } from "@babylonjs/core/Meshes/abstractMesh";
export { VertexBuffer } from "@babylonjs/core/Meshes/buffer";
export { InstancedMesh } from "@babylonjs/core/Meshes/instancedMesh";
export { Mesh } from "@babylonjs/core/Meshes/mesh";
export { MeshBuilder } from "@babylonjs/core/Meshes/meshBuilder";
export { TransformNode } from "@babylonjs/core/Meshes/transformNode";
export { Observable, Observer } from "@babylonjs/core/Misc/observable";
export { Node } from "@babylonjs/core/node";
export { SolidParticle } from "@babylonjs/core/Particles/solidParticle";
export { SolidParticleSystem } from "@babylonjs/core/Particles/solidParticleSystem";
export { Scene } from "@babylonjs/core/scene";

export type { IPointerEvent } from "@babylonjs/core/Events/deviceInputEvents";
export type { ILoadingScreen } from "@babylonjs/core/Loading/loadingScreen";
export type { ISceneLoaderAsyncResult } from "@babylonjs/core/Loading/sceneLoader";
export type { Nullable } from "@babylonjs/core/types";
export type { OutlineRenderer } from "@babylonjs/core/Rendering/outlineRenderer";
