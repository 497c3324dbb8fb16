// What the server says is being previewed (GET api/manifest).
export interface Manifest {
  source?: string;
  contentUrl?: string;
  kind?: string;
  title?: string;
  [key: string]: unknown;
}

export async function fetchManifest(): Promise<Manifest> {
  const response = await fetch("api/manifest");
  return (await response.json()) as Manifest;
}
