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

// Four significant digits of the model's own size: a sub-millimetre gap on
// a 60 mm board reads 0.35 mm, not 0.000.
const SIGNIFICANT = 4;
const MAX_DECIMALS = 6;

function figureFor(longest: number): (metres: number) => string {
  const unit = unitFor(longest);
  const size = longest * unit.perMetre;
  const magnitude = size > 0 ? Math.floor(Math.log10(size)) : 0;
  const decimals = Math.min(MAX_DECIMALS, Math.max(0, SIGNIFICANT - 1 - magnitude));
  return (metres) => (metres * unit.perMetre).toFixed(decimals);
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
