// The SVG page: placeholder until the page modules land.
import { loadFonts } from "../common/fonts";

loadFonts(FONT_ORIGIN);
