// The changes the scheduler hears of without being asked: input on the
// canvas and keys anywhere in the window (the camera turns, glides, spins
// and flies on them), meshes coming and going, a named view asked for by an
// outside event, and a WebGL context given back after it was lost (the
// canvas is blank until drawn again). Keys typed into a text field are the
// field's: a frame of the scene for each of them doubled the time from a
// keystroke in the parts filter to its row shown.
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
  const key = (evt: Event) => {
    if (!typedIntoField(evt.target)) scheduler.request();
  };
  const onWindow: Array<[string, EventListener]> = [["keydown", key], ["keyup", key], ["camera:change_view", draw]];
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

/** Whether a key event's target takes text of its own (an input, a text area, an editable element). */
export function typedIntoField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !["button", "checkbox", "radio", "range", "reset", "submit", "color", "file", "image"].includes(target.type);
}
