// The glowing sphere that marks the orbit centre while the view turns.
// It is scaled with the radius so it keeps one size on screen.
import { Color3, Mesh, MeshBuilder, Scene, StandardMaterial, Vector3 } from "../babylon";
import { readyWhileHidden } from "../hiddenReadiness";

export function createIndicatorSphere(scene: Scene): Mesh {
  const sphere = MeshBuilder.CreateSphere("arcRotateIndicatorSphere", { segments: 10, diameter: 1 }, scene);
  const material = new StandardMaterial("rotationSphereMaterial", scene);
  material.emissiveColor = new Color3(0, 0.38, 0.94);
  sphere.material = material;
  sphere.isVisible = false;
  // Never in the way of picks meant for the model.
  sphere.isPickable = false;
  // Drawn only once the view turns: compiled once shown, or ahead of that by
  // prepareIndicator.
  readyWhileHidden(sphere);
  return sphere;
}

/** Compiles the sphere's shader now, so the first turn of the view does not wait for it. */
export function prepareIndicator(sphere: Mesh): void {
  sphere.material?.forceCompilation(sphere);
}

/** Puts the sphere at `at`; `factor` 2 marks a glide toward a picked point. */
export function placeIndicator(sphere: Mesh, at: Vector3, radius: number, factor = 1): void {
  sphere.position.copyFrom(at);
  sphere.scaling.setAll((radius / 100) * factor);
}

export function showIndicator(sphere: Mesh, at: Vector3, radius: number, factor = 1): void {
  placeIndicator(sphere, at, radius, factor);
  sphere.isVisible = true;
}
