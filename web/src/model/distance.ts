// A measured length as a person reads it. glTF lengths are metres; a model
// smaller than a metre (a board, a part) reads in millimetres, anything
// larger in metres, and every distance on one model in the same unit.

export interface LengthUnit {
  name: "mm" | "m";
  perMetre: number;
}

const MILLIMETRES: LengthUnit = { name: "mm", perMetre: 1000 };
const METRES: LengthUnit = { name: "m", perMetre: 1 };

/** The unit for a model whose longest side is `longest` metres. */
export function unitFor(longest: number): LengthUnit {
  return longest < 1 ? MILLIMETRES : METRES;
}

// Four significant digits of the model's own size, so every figure on one
// model shares its decimals (a sub-millimetre gap on a 60 mm board reads
// 0.35 mm, not 0.000), and at least three of the value itself, so a thin
// part of a large model keeps its own (a 0.450 mm pad on a 743 mm engine
// reads 0.450 mm, not 0.5).
const SIGNIFICANT = 4;
const SIGNIFICANT_OWN = 3;
const MAX_DECIMALS = 6;

function decimalsFor(value: number, significant: number): number {
  const magnitude = value > 0 ? Math.floor(Math.log10(value)) : 0;
  return Math.min(MAX_DECIMALS, Math.max(0, significant - 1 - magnitude));
}

function figureFor(longest: number): (metres: number) => string {
  const unit = unitFor(longest);
  const shared = decimalsFor(longest * unit.perMetre, SIGNIFICANT);
  // A figure a millionth of the model's size is rounding noise (a ΔZ
  // between two points on one face), not a thin part: it keeps the shared decimals.
  const noise = longest * unit.perMetre * 1e-6;
  return (metres) => {
    const value = metres * unit.perMetre;
    const own = Math.abs(value) > noise ? decimalsFor(Math.abs(value), SIGNIFICANT_OWN) : 0;
    return value.toFixed(Math.max(shared, own));
  };
}

/** `metres` in the unit chosen for a model whose longest side is `longest` metres, e.g. "12.35 mm". */
export function formatDistance(metres: number, longest: number): string {
  return `${figureFor(longest)(metres)} ${unitFor(longest).name}`;
}

/** A box's sides (width, depth, height) in the same unit and figures, e.g. "60.00 × 40.00 × 11.50 mm". */
export function formatSides(sides: readonly number[], longest: number): string {
  const figure = figureFor(longest);
  return `${sides.map(figure).join(" × ")} ${unitFor(longest).name}`;
}
