// Asks the server for a JSON reply every `intervalMs`, never with two
// requests in flight: a slow answer is waited for, not stacked behind.
// A server that is gone leaves the page as it is.
export function pollJson<T>(url: string, intervalMs: number, onReply: (reply: T) => void): void {
  let pending = false;
  window.setInterval(() => {
    if (pending) return;
    pending = true;
    fetch(url, { cache: "no-store" })
      .then((response) => response.json() as Promise<T>)
      .then(onReply)
      .catch(() => undefined)
      .finally(() => (pending = false));
  }, intervalMs);
}
