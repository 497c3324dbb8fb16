// Entry of the viewer library: the window global Qorin3DViewer.
import "@babylonjs/loaders/glTF";
import "@babylonjs/inspector";
import { Color3, DynamicTexture, MeshBuilder, StandardMaterial, Vector3 } from "@babylonjs/core";

const Qorin3DViewer = {
  BABYLON: { DynamicTexture, StandardMaterial, MeshBuilder, Vector3, Color3 },
};

(window as unknown as { Qorin3DViewer: typeof Qorin3DViewer }).Qorin3DViewer = Qorin3DViewer;
