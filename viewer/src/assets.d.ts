// Files that the bundler inlines: binary assets as data URLs, style sheets as text.
declare module "*.env" {
  const dataUrl: string;
  export default dataUrl;
}
declare module "*.gif" {
  const dataUrl: string;
  export default dataUrl;
}
declare module "*.css" {
  const text: string;
  export default text;
}
