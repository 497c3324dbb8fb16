// The source label asks the server to show the file in the editor's
// explorer (POST api/reveal) and reports the verdict as a toast.
import { errorMessage } from "./dom";
import { showToast, type ToastKind } from "./toast";

export interface RevealStyle {
  /** the model page quotes what came back when no verdict could be read */
  quoteUnreadableBody: boolean;
  /** how a request that never got an answer is described */
  describeFailure(error: unknown): string;
}

export const MODEL_PAGE_REVEAL: RevealStyle = {
  quoteUnreadableBody: true,
  describeFailure: errorMessage,
};

export const SVG_PAGE_REVEAL: RevealStyle = {
  quoteUnreadableBody: false,
  describeFailure: (error) => String(error),
};

interface RevealReply {
  ok?: unknown;
  path?: unknown;
  outside_workspace?: unknown;
  workspace_roots?: unknown;
  error?: unknown;
}

/** White space collapsed, trimmed, at most 60 characters. */
export function snippet(body: string): string {
  return body.replace(/\s+/g, " ").trim().slice(0, 60);
}

function parseReply(body: string): RevealReply | null {
  try {
    const value: unknown = JSON.parse(body);
    return value && typeof value === "object" ? (value as RevealReply) : null;
  } catch {
    return null;
  }
}

function text(value: unknown, fallback: string): string {
  return value === undefined || value === null || value === "" ? fallback : String(value);
}

/** The toast for one answer of the reveal endpoint. */
export function revealVerdict(
  status: number,
  body: string,
  style: RevealStyle,
): { text: string; kind: ToastKind } {
  const reply = parseReply(body);
  if (reply?.ok === true) return { text: `Revealed ${text(reply.path, "")}`, kind: "ok" };
  if (reply?.outside_workspace === true) {
    return {
      text:
        `Outside VS Code workspace: ${text(reply.path, "?")}. ` +
        `Move/copy into ${text(reply.workspace_roots, "~/project")} to reveal.`,
      kind: "error",
    };
  }
  if (reply && typeof reply.error === "string" && reply.error !== "") {
    return { text: `Reveal failed: ${reply.error}`, kind: "error" };
  }
  if (status < 200 || status > 299) {
    return { text: `Server ${status}: ${snippet(body) || "unknown"}`, kind: "error" };
  }
  const quoted = style.quoteUnreadableBody ? ` (${snippet(body) || "no body"}).` : "";
  return { text: `Reveal failed — server unreachable?${quoted} Restart qorin-vistel.`, kind: "error" };
}

export async function reveal(style: RevealStyle): Promise<void> {
  showToast("Revealing in VS Code…");
  try {
    const response = await fetch("api/reveal", { method: "POST" });
    const body = await response.text();
    const verdict = revealVerdict(response.status, body, style);
    showToast(verdict.text, verdict.kind);
  } catch (error) {
    showToast(`Reveal failed: ${style.describeFailure(error)}`, "error");
  }
}

/** Shows the source on the label and makes a click reveal it. */
export function bindSourceLabel(label: HTMLElement, source: string, style: RevealStyle): void {
  label.textContent = source;
  label.addEventListener("click", () => void reveal(style));
}
