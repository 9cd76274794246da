// Register decoders: 16-bit values, 32-bit pairs under four byte orders,
// byte-order detection and compact float display.

export type ByteOrder = 'ABCD' | 'CDAB' | 'BADC' | 'DCBA';

export const BYTE_ORDERS: readonly ByteOrder[] = ['ABCD', 'CDAB', 'BADC', 'DCBA'];

export const BYTE_ORDER_LABELS: Readonly<Record<ByteOrder, string>> = {
  ABCD: 'AB CD',
  CDAB: 'CD AB',
  BADC: 'BA DC',
  DCBA: 'DC BA',
};

/** Data-model base per read function code. */
export const DATA_MODEL_BASE: Readonly<Record<number, number>> = {
  1: 1,
  2: 10001,
  3: 40001,
  4: 30001,
};

export const READ_FUNCTIONS: ReadonlyArray<{ value: number; label: string; code: string }> = [
  { value: 1, label: 'Read Coils', code: 'FC01' },
  { value: 2, label: 'Read Discrete Inputs', code: 'FC02' },
  { value: 3, label: 'Read Holding Registers', code: 'FC03' },
  { value: 4, label: 'Read Input Registers', code: 'FC04' },
];

export const EXPLORER_POLL_INTERVALS: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0, label: 'Eenmalig' },
  { value: 500, label: '500ms' },
  { value: 1000, label: '1s' },
  { value: 2000, label: '2s' },
  { value: 5000, label: '5s' },
  { value: 10000, label: '10s' },
];

export function toInt16(value: number): number {
  return value > 32767 ? value - 65536 : value;
}

export function toUInt16(value: number): number {
  return value & 0xffff;
}

/** The four bytes of a pair, most significant first, in the given order. */
export function orderedBytes(first: number, second: number, order: ByteOrder): [number, number, number, number] {
  const a = (first >> 8) & 0xff;
  const b = first & 0xff;
  const c = (second >> 8) & 0xff;
  const d = second & 0xff;
  switch (order) {
    case 'CDAB':
      return [c, d, a, b];
    case 'BADC':
      return [b, a, d, c];
    case 'DCBA':
      return [d, c, b, a];
    default:
      return [a, b, c, d];
  }
}

function view(first: number, second: number, order: ByteOrder): DataView {
  const dv = new DataView(new ArrayBuffer(4));
  orderedBytes(first, second, order).forEach((byte, i) => dv.setUint8(i, byte));
  return dv;
}

export function decodeFloat32(first: number, second: number, order: ByteOrder): number {
  return view(first, second, order).getFloat32(0, false);
}

export function decodeInt32(first: number, second: number, order: ByteOrder): number {
  return view(first, second, order).getInt32(0, false);
}

export function decodeUInt32(first: number, second: number, order: ByteOrder): number {
  return view(first, second, order).getUint32(0, false);
}

export function orderedBytesHex(first: number, second: number, order: ByteOrder): string {
  return orderedBytes(first, second, order)
    .map((b) => b.toString(16).toUpperCase().padStart(2, '0'))
    .join(' ');
}

export function isPlausibleFloat(x: number): boolean {
  return Number.isFinite(x) && Math.abs(x) < 1e9;
}

// Readings this close to zero are almost always a pair read in the wrong
// order (a zero low word landing in the exponent), not a real value.
const DETECT_MIN_MAGNITUDE = 1e-6;

/** The order whose reading is plausible, not vanishingly small, and smallest. */
export function detectByteOrder(first: number, second: number): ByteOrder {
  let best: ByteOrder = 'ABCD';
  let bestMag = Number.POSITIVE_INFINITY;
  for (const order of BYTE_ORDERS) {
    const v = decodeFloat32(first, second, order);
    if (!isPlausibleFloat(v) || v === 0) continue;
    const mag = Math.abs(v);
    if (mag < DETECT_MIN_MAGNITUDE) continue;
    if (mag < bestMag) {
      best = order;
      bestMag = mag;
    }
  }
  return best;
}

/** Display text of a float: exponential outside [0.01, 1e6), fixed inside. */
export function formatFloat(x: number): string {
  if (Number.isNaN(x)) return 'NaN';
  if (x === Number.POSITIVE_INFINITY) return '+Inf';
  if (x === Number.NEGATIVE_INFINITY) return '-Inf';
  if (x === 0) return '0.0';
  const mag = Math.abs(x);
  if (mag >= 1e6 || mag < 0.01) return x.toExponential(2);
  if (mag < 10) return x.toFixed(3);
  if (mag < 1000) return x.toFixed(1);
  return x.toFixed(0);
}

/** Four upper-case hex digits. */
export function hex4(value: number): string {
  return (value & 0xffff).toString(16).toUpperCase().padStart(4, '0');
}
