// Why the preview server could not send the previewed file, in plain words.
// The preview server answers a file it cannot open with 500 and the
// system's words ("read err: No such file or directory").
export function unreadReason(status: number, body: string): string {
  const cause = body.startsWith("read err: ") ? body.slice("read err: ".length).trim() : "";
  if (/no such file/i.test(cause)) return "the file is not there any more (deleted, or moved away)";
  if (/permission denied/i.test(cause)) return "the preview server may not read the file (permission denied)";
  if (cause === "not a regular file") return "its path no longer names a regular file";
  if (cause) return `the file cannot be read (${cause.toLowerCase()})`;
  return `the preview server could not send the file (HTTP ${status})`;
}
