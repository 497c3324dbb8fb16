// The changes the scheduler hears of without being asked: input on the
// canvas and keys anywhere in the window (the camera turns, glides, spins
// and flies on them), meshes coming and going, a named view asked for by an
// outside event, and a WebGL context given back after it was lost (the
// canvas is blank until drawn again).
import type { AbstractEngine, Scene } from "@babylonjs/core";
import type { RenderScheduler } from "./renderScheduler";

export function listenForRedraws(engine: AbstractEngine, scene: Scene, canvas: HTMLCanvasElement, scheduler: RenderScheduler): () => void {
  const draw = () => scheduler.request();
  // A pointer moving with no button down changes nothing of its own; the
  // loop only looks (the view cube fades in under it, for instance).
  const move = (evt: PointerEvent) => (evt.buttons !== 0 ? scheduler.request() : scheduler.wake());
  const onCanvas: Array<[string, EventListener]> = [
    ["pointerdown", draw], ["pointerup", draw], ["pointermove", move as EventListener],
    ["pointerleave", draw], ["wheel", draw], ["dblclick", draw],
  ];
  const onWindow: Array<[string, EventListener]> = [["keydown", draw], ["keyup", draw], ["camera:change_view", draw]];
  for (const [type, listener] of onCanvas) canvas.addEventListener(type, listener, { passive: true });
  for (const [type, listener] of onWindow) window.addEventListener(type, listener);
  const observers = [
    scene.onNewMeshAddedObservable.add(draw),
    scene.onMeshRemovedObservable.add(draw),
    engine.onContextRestoredObservable.add(draw),
  ];
  return () => {
    for (const [type, listener] of onCanvas) canvas.removeEventListener(type, listener);
    for (const [type, listener] of onWindow) window.removeEventListener(type, listener);
    for (const observer of observers) observer.remove();
  };
}
