// Set when the pages are built (build.mjs) and, for APPLY_ZUP, by the
// server when it fills the model page.
declare const VIEWER_SCRIPT_URL: string;
declare const FONT_ORIGIN: string;
declare const APPLY_ZUP: boolean;
