// The toast line at the bottom right: one message at a time, gone 2.2 s
// after the latest one.
import { byId } from "./dom";

export type ToastKind = "neutral" | "ok" | "error";

const TOAST_MS = 2200;
let hideTimer: number | undefined;

export function showToast(text: string, kind: ToastKind = "neutral"): void {
  const toast = byId("toast");
  toast.textContent = text;
  toast.classList.remove("is-ok", "is-error");
  if (kind === "ok") toast.classList.add("is-ok");
  if (kind === "error") toast.classList.add("is-error");
  toast.classList.add("show");
  window.clearTimeout(hideTimer);
  hideTimer = window.setTimeout(() => toast.classList.remove("show"), TOAST_MS);
}
