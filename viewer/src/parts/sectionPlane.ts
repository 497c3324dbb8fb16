// The section: a plane across one world axis, at a fraction of the box of
// what is shown (the isolated parts when there are some, so "isolate U1,
// cut at 0.5" halves U1) or at a coordinate in millimetres. Only the model's own materials are clipped, so the ground,
// the axes, the view cube and the measure marks stay whole; the same
// materials draw snapshots, so pictures show the cut too.
import { type AbstractMesh, type Material, MultiMaterial, Plane } from "../babylon";
import type { Box } from "../meshSets";
import type { SectionAxis } from "../generated/protocol";
import { setSectionCap } from "./sectionCap";

export type { SectionAxis };

export interface Section {
  axis: SectionAxis;
  /** 0..1 of the shown box along the axis */
  at: number;
  /** where the plane lies on the axis in millimetres of the scene; given, it wins over `at` */
  atMm?: number | null;
  /** false keeps what lies below the plane (smaller coordinates), true what lies above */
  flip: boolean;
}

export const NO_SECTION: Section = { axis: "off", at: 0.5, atMm: null, flip: false };

// The scene's unit is glTF's metre.
const MM = 0.001;

const AXES = { x: 0, y: 1, z: 2 } as const;

/**
 * The clip plane of a section over `box`, or null when it cuts nothing.
 * The engine drops what lies on the plane's positive side.
 */
export function sectionPlane(section: Section, box: Box): Plane | null {
  if (section.axis === "off") return null;
  const k = AXES[section.axis];
  const low = box.min.asArray()[k];
  const high = box.max.asArray()[k];
  const at = Math.min(1, Math.max(0, section.at));
  const position = typeof section.atMm === "number" && Number.isFinite(section.atMm)
    ? section.atMm * MM
    : low + at * (high - low);
  const normal = [0, 0, 0];
  normal[k] = section.flip ? -1 : 1;
  return new Plane(normal[0], normal[1], normal[2], section.flip ? position : -position);
}

function materialsOf(meshes: readonly AbstractMesh[]): Set<Material> {
  const materials = new Set<Material>();
  for (const mesh of meshes) {
    const material = mesh.material;
    if (material instanceof MultiMaterial) {
      for (const sub of material.subMaterials) if (sub) materials.add(sub);
    } else if (material) materials.add(material);
  }
  return materials;
}

// The flat inside colour is written into the physically based shader the
// glTF loader gives every material; other materials are only clipped.
const CAPPABLE = new Set(["PBRMaterial"]);

/** Whether anything of `box` lies on the side of `plane` that stays. */
export function keepsAnyOf(plane: Plane | null, box: Box): boolean {
  if (!plane) return true;
  // The box's corner furthest into the kept (negative) side.
  const n = plane.normal;
  const x = n.x > 0 ? box.min.x : box.max.x;
  const y = n.y > 0 ? box.min.y : box.max.y;
  const z = n.z > 0 ? box.min.z : box.max.z;
  return n.x * x + n.y * y + n.z * z + plane.d < 0;
}

/** Clips the meshes' materials by `plane` (null: no clipping). */
export function applySection(meshes: readonly AbstractMesh[], plane: Plane | null): void {
  for (const material of materialsOf(meshes)) {
    material.clipPlane = plane;
    if (CAPPABLE.has(material.getClassName())) setSectionCap(material, plane !== null);
  }
}
