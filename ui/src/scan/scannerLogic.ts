// Pure rules of the Scanner tab: the command, the time estimate, progress lines, the
// result index, table filters and sorting, pair decoding, the heatmap and the row window.
import { DATA_MODEL_BASE, decodeFloat32, hex4 } from '../connection/decoders';
import { textToNumber } from '../connection/explorerLogic';
import type { RegisterScanResult } from '../frame/demo/data';
import type { RegisterScanError, RegisterScanProgress } from './scanEvents';

export type { RegisterScanResult };

export const SCAN_FC_LABELS: Readonly<Record<number, string>> = {
  1: 'FC01 — Read Coils',
  2: 'FC02 — Read Discrete Inputs',
  3: 'FC03 — Read Holding Registers',
  4: 'FC04 — Read Input Registers',
};

export const FC_SHORT_NAMES: Readonly<Record<number, string>> = { 1: 'FC01', 2: 'FC02', 3: 'FC03', 4: 'FC04' };

export const SCAN_CODES: readonly number[] = [1, 2, 3, 4];

export const RANGE_PRESETS: ReadonlyArray<{ label: string; start: number; end: number }> = [
  { label: 'Eerste 1000', start: 0, end: 999 },
  { label: 'Eerste 10.000', start: 0, end: 9999 },
  { label: 'Alles', start: 0, end: 65535 },
];

export const BATCH_SIZES: readonly number[] = [10, 25, 50, 100, 125];

export const TYPE_FILTERS: readonly string[] = ['all', 'Float32?', 'ASCII?', 'UInt16', 'Zero'];

const ADDRESSES = 65536;

export function shortName(fc: number): string {
  return FC_SHORT_NAMES[fc] ?? `FC${String(fc).padStart(2, '0')}`;
}

export function dataModelAddress(fc: number, address: number): number {
  return (DATA_MODEL_BASE[fc] ?? 0) + address;
}

/** Arguments of "scan_registers": the codes ascending, the range texts converted. */
export function scanArgs(codes: ReadonlySet<number>, startText: string, endText: string, batch: number): Record<string, unknown> {
  return {
    functionCodes: [...codes].sort((a, b) => a - b),
    startAddress: textToNumber(startText),
    endAddress: textToNumber(endText),
    batchSize: batch,
  };
}

/** "~Ns" below a minute, "~N minuten" above; "—" while the range is no number. */
export function scanTimeEstimate(
  startText: string,
  endText: string,
  batch: number,
  codeCount: number,
  connectionType: string | null,
): string {
  const n = textToNumber(endText) - textToNumber(startText) + 1;
  if (!Number.isFinite(n) || !(batch > 0)) return '—';
  const perRequestMs = connectionType === 'rtu' ? 120 : 30;
  const seconds = (Math.ceil(Math.max(0, n) / batch) * codeCount * perRequestMs) / 1000;
  return seconds < 60 ? `~${Math.ceil(seconds)}s` : `~${Math.ceil(seconds / 60)} minuten`;
}

const formats = new Map<string, Intl.NumberFormat>();

/** The number with the digit grouping of the given locale, or of the web view's. */
export function groupDigits(n: number, locale?: string): string {
  const key = locale ?? '';
  let format = formats.get(key);
  if (!format) formats.set(key, (format = new Intl.NumberFormat(locale)));
  return format.format(n);
}

/** "FC03: 1,000 / 1,000 (100%) — 12 registers gevonden", grouped by the given locale. */
export function progressLine(p: RegisterScanProgress, locale?: string): string {
  const group = (n: number) => groupDigits(Number(n), locale);
  const percent = Math.round(typeof p.percent === 'number' ? p.percent : 0);
  return `${shortName(p.function_code)}: ${group(p.scanned)} / ${group(p.total)} (${percent}%) — ${p.found_count} registers gevonden`;
}

function validAddress(a: number): boolean {
  return Number.isInteger(a) && a >= 0 && a < ADDRESSES;
}

/**
 * Results and exceptions in arrival order, with lookups by address so the table, the pair
 * decoding and the heatmap never search the whole list.
 */
export class ScanResults {
  readonly results: RegisterScanResult[] = [];
  readonly exceptions: RegisterScanError[] = [];
  private readonly first = new Int32Array(ADDRESSES).fill(-1);
  private readonly last = new Int32Array(ADDRESSES).fill(-1);
  private readonly firstByCode = new Map<number, Int32Array>();
  private readonly exceptionAt = new Uint8Array(ADDRESSES);

  static from(list: readonly RegisterScanResult[]): ScanResults {
    const data = new ScanResults();
    for (const r of list) data.addResult(r);
    return data;
  }

  addResult(r: RegisterScanResult): void {
    const i = this.results.length;
    this.results.push(r);
    if (!validAddress(r.address)) return;
    if (this.first[r.address] < 0) this.first[r.address] = i;
    this.last[r.address] = i;
    let byCode = this.firstByCode.get(r.function_code);
    if (!byCode) {
      byCode = new Int32Array(ADDRESSES).fill(-1);
      this.firstByCode.set(r.function_code, byCode);
    }
    if (byCode[r.address] < 0) byCode[r.address] = i;
  }

  addException(e: RegisterScanError): void {
    this.exceptions.push(e);
    if (validAddress(e.address)) this.exceptionAt[e.address] = 1;
  }

  /** The first result received at the address, of any code. */
  firstAt(address: number): RegisterScanResult | undefined {
    return validAddress(address) && this.first[address] >= 0 ? this.results[this.first[address]] : undefined;
  }

  /** The last result received at the address, of any code. */
  lastAt(address: number): RegisterScanResult | undefined {
    return validAddress(address) && this.last[address] >= 0 ? this.results[this.last[address]] : undefined;
  }

  /** The first result of that code at the address. */
  firstWith(fc: number, address: number): RegisterScanResult | undefined {
    const byCode = this.firstByCode.get(fc);
    return byCode && validAddress(address) && byCode[address] >= 0 ? this.results[byCode[address]] : undefined;
  }

  hasException(address: number): boolean {
    return validAddress(address) && this.exceptionAt[address] === 1;
  }
}

const PAIR_HINT = 'Float32?';

/** "230.5 (ABCD)" for a plausible pair with the next address of the same code, else "—". */
export function pairText(r: RegisterScanResult, data: ScanResults): string {
  if (r.data_type_hint !== PAIR_HINT) return '—';
  const partner = data.firstWith(r.function_code, r.address + 1);
  if (!partner) return '—';
  const f = decodeFloat32(r.value, partner.value, 'ABCD');
  const mag = Math.abs(f);
  return Number.isFinite(f) && mag > 0.000001 && mag < 1_000_000_000 ? `${f.toFixed(1)} (ABCD)` : '—';
}

/** A "Float32?" row right after another "Float32?" of the same code: the pair's second half. */
export function isSecondHalf(r: RegisterScanResult, data: ScanResults): boolean {
  return r.data_type_hint === PAIR_HINT && data.firstWith(r.function_code, r.address - 1)?.data_type_hint === PAIR_HINT;
}

export function hintColor(hint: string): string {
  if (hint === 'Float32?') return 'text-green-400';
  if (hint === 'ASCII?') return 'text-yellow-400';
  return 'text-neutral-400';
}

export type SortKey = 'fc' | 'address' | 'value' | 'hint';

export interface TableFilter {
  fc: number | null;
  type: string;
  nonZero: boolean;
}

export interface TableSort {
  key: SortKey;
  ascending: boolean;
}

/** Clicking a header: the active one turns around, another becomes the key, ascending. */
export function nextSort(sort: TableSort, key: SortKey): TableSort {
  return sort.key === key ? { key, ascending: !sort.ascending } : { key, ascending: true };
}

export function sortMark(sort: TableSort, key: SortKey): string {
  if (sort.key !== key) return '';
  return sort.ascending ? ' ▲' : ' ▼';
}

export type TextCompare = (a: string, b: string) => number;

const localeOrder: TextCompare = (a, b) => a.localeCompare(b);

function passes(r: RegisterScanResult, filter: TableFilter): boolean {
  if (filter.fc !== null && r.function_code !== filter.fc) return false;
  if (filter.type !== 'all' && r.data_type_hint !== filter.type) return false;
  return !(filter.nonZero && r.value === 0);
}

/**
 * Positions in `results` of the rows to show, filtered and sorted; equal rows keep their
 * arrival order in either direction.
 */
export function tableRows(
  results: readonly RegisterScanResult[],
  filter: TableFilter,
  sort: TableSort,
  compareText: TextCompare = localeOrder,
): number[] {
  return addTableRows(results, [], 0, filter, sort, compareText);
}

/**
 * `rows` (the table rows of the first `from` results) with the results from `from` on
 * added in their places: a scan's new results cost a merge, not a new sort of all.
 */
export function addTableRows(
  results: readonly RegisterScanResult[],
  rows: readonly number[],
  from: number,
  filter: TableFilter,
  sort: TableSort,
  compareText: TextCompare = localeOrder,
): number[] {
  const added: number[] = [];
  for (let i = from; i < results.length; i++) if (passes(results[i], filter)) added.push(i);
  if (added.length === 0) return rows as number[];
  const key = sortKeys(results, rows, added, sort.key, compareText);
  const dir = sort.ascending ? 1 : -1;
  const before = (a: number, b: number) => (dir * (key(a) - key(b)) || a - b) < 0;
  added.sort((a, b) => (before(a, b) ? -1 : 1));
  const merged = new Array<number>(rows.length + added.length);
  let i = 0;
  let j = 0;
  for (let k = 0; k < merged.length; k++) {
    merged[k] = j >= added.length || (i < rows.length && before(rows[i], added[j])) ? rows[i++] : added[j++];
  }
  return merged;
}

/** The last table rows, grown by merging while the same results list only gets longer. */
export class TableRowCache {
  private last: { data: ScanResults; filter: TableFilter; sort: TableSort; count: number; rows: number[] } | null = null;

  rows(data: ScanResults, filter: TableFilter, sort: TableSort, compareText: TextCompare = localeOrder): number[] {
    const c = this.last;
    const count = data.results.length;
    const rows =
      c && c.data === data && c.filter === filter && c.sort === sort && c.count <= count
        ? addTableRows(data.results, c.rows, c.count, filter, sort, compareText)
        : tableRows(data.results, filter, sort, compareText);
    this.last = { data, filter, sort, count, rows };
    return rows;
  }
}

// A number per row to compare by; texts become their rank under the locale's order,
// so a sort of many rows compares few texts.
function sortKeys(
  results: readonly RegisterScanResult[],
  rows: readonly number[],
  added: readonly number[],
  key: SortKey,
  compareText: TextCompare,
): (i: number) => number {
  if (key === 'fc') return (i) => results[i].function_code;
  if (key === 'address') return (i) => results[i].address;
  if (key === 'value') return (i) => results[i].value;
  const hints = new Set<string>();
  for (const list of [rows, added]) for (const i of list) hints.add(String(results[i].data_type_hint));
  const distinct = [...hints].sort(compareText);
  const rank = new Map<string, number>();
  distinct.forEach((hint, n) => {
    const prev = distinct[n - 1];
    rank.set(hint, n > 0 && compareText(prev, hint) === 0 ? (rank.get(prev) as number) : n);
  });
  return (i) => rank.get(String(results[i].data_type_hint)) as number;
}

export interface RowWindow {
  first: number;
  end: number;
  padTop: number;
  padBottom: number;
}

/** The rows a scrolled list of fixed-height rows draws, with a margin on both sides. */
export function rowWindow(scrollTop: number, viewport: number, rowHeight: number, count: number, overscan = 8): RowWindow {
  const first = Math.max(0, Math.min(count, Math.floor(scrollTop / rowHeight) - overscan));
  const end = Math.max(first, Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + overscan));
  return { first, end, padTop: first * rowHeight, padBottom: (count - end) * rowHeight };
}

export const HEATMAP_COLORS = {
  background: '#1a1a1a',
  zero: '#3B82F6',
  nonZero: '#22C55E',
  exception: '#FB923C',
} as const;

export const HEATMAP_SIZE = 512;
const CELL = 2;
const COLUMNS = 256;

/** The colour of an address inside the scanned range, or null for the background. */
export function heatmapColor(address: number, data: ScanResults): string | null {
  const r = data.lastAt(address);
  if (r) return r.value === 0 ? HEATMAP_COLORS.zero : HEATMAP_COLORS.nonZero;
  return data.hasException(address) ? HEATMAP_COLORS.exception : null;
}

function rgb(hex: string): [number, number, number] {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** Paints the 512 × 512 RGBA pixels: 256 addresses a row, each a 2 × 2 block. */
export function paintHeatmap(pixels: Uint8ClampedArray, startText: string, endText: string, data: ScanResults): void {
  const bg = rgb(HEATMAP_COLORS.background);
  for (let p = 0; p < pixels.length; p += 4) {
    pixels[p] = bg[0];
    pixels[p + 1] = bg[1];
    pixels[p + 2] = bg[2];
    pixels[p + 3] = 255;
  }
  const start = Math.max(0, Math.ceil(textToNumber(startText)));
  const end = Math.min(ADDRESSES - 1, Math.floor(textToNumber(endText)));
  const colours = new Map<string, [number, number, number]>();
  for (let a = start; a <= end; a++) {
    const hex = heatmapColor(a, data);
    if (hex === null) continue;
    let c = colours.get(hex);
    if (!c) colours.set(hex, (c = rgb(hex)));
    const x0 = (a % COLUMNS) * CELL;
    const y0 = Math.floor(a / COLUMNS) * CELL;
    for (let dy = 0; dy < CELL; dy++) {
      for (let dx = 0; dx < CELL; dx++) {
        const p = ((y0 + dy) * HEATMAP_SIZE + x0 + dx) * 4;
        pixels[p] = c[0];
        pixels[p + 1] = c[1];
        pixels[p + 2] = c[2];
      }
    }
  }
}

/** The address under a pointer at (x, y) on a canvas drawn width × height on screen. */
export function heatmapAddress(x: number, y: number, width: number, height: number): number | null {
  if (!(width > 0 && height > 0)) return null;
  const col = Math.floor((x / width) * COLUMNS);
  const row = Math.floor((y / height) * COLUMNS);
  if (col < 0 || col >= COLUMNS || row < 0 || row >= COLUMNS) return null;
  return row * COLUMNS + col;
}

/** The hover lines of an address: its number, then its first result or "Geen data". */
export function hoverLines(address: number, data: ScanResults): string[] {
  const head = `Adres: ${address} (0x${hex4(address)})`;
  const r = data.firstAt(address);
  if (!r) return [head, 'Geen data'];
  return [head, `Waarde: ${r.value} (0x${hex4(r.value)})`, `Type: ${r.data_type_hint}`];
}
