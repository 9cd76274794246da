// Pure rules of the Explorer: read inputs, write conversions and checks,
// and the template hand-off.
import type { ByteOrder } from './decoders';
import { hex4 } from './decoders';

export const MAX_READ_COUNT = 125;
export const DEFAULT_READ_COUNT = 10;

/** A typed number: empty gives 0, anything that is no number gives NaN. */
export function textToNumber(text: string): number {
  return Number(text.trim() === '' ? '0' : text);
}

/** The start address as typed; 0 when empty or no number. */
export function startNumber(text: string): number {
  const n = textToNumber(text);
  return Number.isNaN(n) ? 0 : n;
}

/** The count as typed: 0, empty or no number gives 10, then 1 to 125. */
export function clampCount(text: string): number {
  const n = textToNumber(text);
  const c = Number.isNaN(n) || n === 0 ? DEFAULT_READ_COUNT : n;
  return Math.min(MAX_READ_COUNT, Math.max(1, c));
}

export type WriteDataType = 'UInt16' | 'Int16' | 'Float32' | 'Bool';

export const WRITE_DATA_TYPES: ReadonlyArray<{ value: WriteDataType; label: string }> = [
  { value: 'UInt16', label: 'UInt16' },
  { value: 'Int16', label: 'Int16' },
  { value: 'Float32', label: 'Float32' },
  { value: 'Bool', label: 'Bool (Coil)' },
];

/** Coil state of a typed value: off only for "0" and "false" in any case. */
export function coilOn(text: string): boolean {
  return !(text === '0' || text.toLowerCase() === 'false');
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const WHOLE = /^[+-]?\d+$/;

export const WRITE_NOTE_EMPTY = 'Vul een waarde in.';
export const WRITE_NOTE_FLOAT = 'Geen geldig getal voor Float32.';
export const WRITE_NOTE_WORD = 'Alleen hele getallen van -32768 t/m 65535.';

/** What the write will send, or the note that keeps it from being sent. */
export type WritePlan =
  | { kind: 'coil'; on: boolean; raw: string; code: 'FC05' }
  | { kind: 'float'; words: [number, number]; raw: string; code: 'FC16' }
  | { kind: 'register'; value: number; raw: string; code: 'FC06' }
  | { kind: 'invalid'; note: string; code: string };

export function writeCode(dataType: WriteDataType): 'FC05' | 'FC16' | 'FC06' {
  return dataType === 'Bool' ? 'FC05' : dataType === 'Float32' ? 'FC16' : 'FC06';
}

/** The two words of a single-precision value, ordered so the same order decodes it back. */
export function float32Words(value: number, order: ByteOrder): [number, number] {
  const dv = new DataView(new ArrayBuffer(4));
  dv.setFloat32(0, value, false);
  let hi = dv.getUint16(0, false);
  let lo = dv.getUint16(2, false);
  const swapBytes = (w: number) => ((w & 0xff) << 8) | ((w >> 8) & 0xff);
  if (order === 'BADC' || order === 'DCBA') {
    hi = swapBytes(hi);
    lo = swapBytes(lo);
  }
  return order === 'CDAB' || order === 'DCBA' ? [lo, hi] : [hi, lo];
}

function float32RawHex(value: number): string {
  const dv = new DataView(new ArrayBuffer(4));
  dv.setFloat32(0, value, false);
  return dv.getUint32(0, false).toString(16).toUpperCase().padStart(8, '0');
}

export function planWrite(text: string, dataType: WriteDataType, order: ByteOrder): WritePlan {
  const code = writeCode(dataType);
  const trimmed = text.trim();
  if (trimmed === '') return { kind: 'invalid', note: WRITE_NOTE_EMPTY, code };
  if (dataType === 'Bool') {
    const on = coilOn(trimmed);
    return { kind: 'coil', on, raw: on ? 'FF00' : '0000', code: 'FC05' };
  }
  if (dataType === 'Float32') {
    const v = DECIMAL.test(trimmed) ? Number(trimmed) : Number.NaN;
    if (!Number.isFinite(v) || !Number.isFinite(Math.fround(v))) {
      return { kind: 'invalid', note: WRITE_NOTE_FLOAT, code };
    }
    return { kind: 'float', words: float32Words(v, order), raw: float32RawHex(v), code: 'FC16' };
  }
  const n = WHOLE.test(trimmed) ? Number(trimmed) : Number.NaN;
  if (!Number.isInteger(n) || n < -32768 || n > 65535) return { kind: 'invalid', note: WRITE_NOTE_WORD, code };
  const value = n & 0xffff;
  return { kind: 'register', value, raw: hex4(value), code: 'FC06' };
}

/** The data-model number shown in the confirmation: coils from 1, registers from 40001. */
export function writeDataModelNumber(address: number, dataType: WriteDataType): number {
  return address + (dataType === 'Bool' ? 1 : 40001);
}

export interface HandOffPreset {
  functionCode: number;
  startText: string;
  countText: string;
  banner: string;
  pollInterval: number;
}

/** The read preset of a template handed over through session storage, or null. */
export function presetFromTemplate(text: string): HandOffPreset | null {
  try {
    const record: unknown = JSON.parse(text);
    if (typeof record !== 'object' || record === null) return null;
    const { registers, manufacturer, model } = record as Record<string, unknown>;
    if (!Array.isArray(registers) || registers.length === 0) return null;
    const addresses = registers.map((r) => Number((r as Record<string, unknown>)?.address));
    if (addresses.some((a) => !Number.isFinite(a))) return null;
    const fc = Number((registers[0] as Record<string, unknown>)?.function_code);
    if (!Number.isFinite(fc)) return null;
    const low = Math.min(...addresses);
    const high = Math.max(...addresses);
    return {
      functionCode: fc,
      startText: String(low),
      countText: String(Math.min(MAX_READ_COUNT, high - low + 2)),
      banner: `${String(manufacturer ?? '')} ${String(model ?? '')} \u2014 ${registers.length} registers geladen`,
      pollInterval: 1000,
    };
  } catch {
    return null;
  }
}

export const TEMPLATE_KEY = 'template_for_explorer';

/** Reads and removes the hand-off key; failures leave nothing behind. */
export function takeHandOff(storage: Pick<Storage, 'getItem' | 'removeItem'> | undefined): HandOffPreset | null {
  try {
    const text = storage?.getItem(TEMPLATE_KEY);
    if (text === null || text === undefined) return null;
    storage?.removeItem(TEMPLATE_KEY);
    return presetFromTemplate(text);
  } catch {
    return null;
  }
}
