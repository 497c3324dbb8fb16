// What makes a cut plainly visible: while a section is on, the faces seen
// from behind (the inside of a part the plane opened) are drawn in one flat
// colour, as a drawing's hatched cut would be, instead of a dark shading
// that reads as a hole.
import { MaterialPluginBase, type Material } from "../babylon";

const PLUGIN_NAME = "SectionCap";
// Orange-red: no board material (mask green, tin, gold, epoxy black) is near it.
const CAP_COLOR = "vec4(0.96, 0.38, 0.12, 1.0)";

class SectionCapPlugin extends MaterialPluginBase {
  constructor(material: Material) {
    super(material, PLUGIN_NAME, 200, { SECTION_CAP: false });
  }

  private active = false;

  setActive(on: boolean): void {
    if (on === this.active) return;
    this.active = on;
    // Once its code is in the shader, the define alone switches it.
    if (on) this._enable(true);
    this.markAllDefinesAsDirty();
  }

  override getClassName(): string {
    return "SectionCapPlugin";
  }

  override prepareDefines(defines: Record<string, unknown>): void {
    defines.SECTION_CAP = this.active;
  }

  override getCustomCode(shaderType: string): Record<string, string> | null {
    if (shaderType !== "fragment") return null;
    return {
      CUSTOM_FRAGMENT_BEFORE_FRAGCOLOR: `
#ifdef SECTION_CAP
if (!gl_FrontFacing) { finalColor = ${CAP_COLOR}; }
#endif
`,
    };
  }
}

const caps = new WeakMap<Material, SectionCapPlugin>();
const ownCulling = new WeakMap<Material, boolean>();

/** Turns the flat inside colour on or off for one of the model's materials. */
export function setSectionCap(material: Material, on: boolean): void {
  let cap = caps.get(material);
  if (!cap) {
    if (!on) return;
    cap = new SectionCapPlugin(material);
    caps.set(material, cap);
  }
  if (on && !ownCulling.has(material)) ownCulling.set(material, material.backFaceCulling);
  // The inside faces must be drawn at all to be coloured.
  material.backFaceCulling = on ? false : (ownCulling.get(material) ?? material.backFaceCulling);
  cap.setActive(on);
}
