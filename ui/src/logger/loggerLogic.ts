// What the Logger tab decides: constants, formatters, the live window, statistics and the chart thinning.
import { clockText, type ChartPoint } from '../frame/demo/data';

export type { ChartPoint };

export const LOGGER_POLL_INTERVALS: ReadonlyArray<{ value: number; label: string }> = [
  { value: 100, label: '100ms' },
  { value: 250, label: '250ms' },
  { value: 500, label: '500ms' },
  { value: 1000, label: '1s' },
  { value: 2000, label: '2s' },
  { value: 5000, label: '5s' },
  { value: 10000, label: '10s' },
];

export const DEFAULT_INTERVAL_MS = 1000;

export const CHART_COLORS = ['#3B82F6', '#FB923C', '#22C55E', '#EF4444', '#A855F7', '#06B6D4', '#F59E0B', '#EC4899'];

export function chartColor(position: number): string {
  return CHART_COLORS[position % CHART_COLORS.length];
}

export const LOG_DATA_TYPES = ['UInt16', 'Int16', 'Float32', 'Bool'] as const;
export type LogDataType = (typeof LOG_DATA_TYPES)[number];

export const LOG_FUNCTION_CODES = [1, 2, 3, 4] as const;

export interface RegisterRow {
  address: number;
  function_code: number;
  data_type: LogDataType;
  label: string;
  active: boolean;
}

export const DEFAULT_LOG_REGISTERS: readonly RegisterRow[] = [
  { address: 0, function_code: 4, data_type: 'Float32', label: 'Voltage L1', active: true },
  { address: 70, function_code: 4, data_type: 'Float32', label: 'Frequency', active: true },
];

/** The live window holds this many points, the newest. */
export const LIVE_WINDOW = 100;
/** "Bekijk" loads at most this many samples, the oldest. */
export const VIEW_LIMIT = 50000;
/** The stored view's table shows this many records. */
export const TABLE_LIMIT = 2000;

export interface LogSession {
  id: string;
  name: string;
  start_time: number;
  end_time: number | null;
  record_count: number;
  connection_info: string;
}

export interface LogEntry {
  timestamp: number;
  address: number;
  fc: number;
  raw_value: number;
  interpreted_value: number | null;
  label: string;
}

export interface LogDataPoint {
  address: number;
  interpreted_value: number | null;
  label: string;
  raw_value: number;
  record_count: number;
  session_id: string;
  timestamp: number;
}

function two(n: number): string {
  return String(n).padStart(2, '0');
}

/** Epoch ms as local hours:minutes:seconds, as the demo points carry it. */
export const formatClock: (ms: number) => string = clockText;

/** Whole seconds as hours:minutes:seconds; the hours do not wrap at 24. */
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  return `${two(h)}:${two(m)}:${two(total % 60)}`;
}

export function formatDateTime(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getDate())}-${two(d.getMonth() + 1)}-${d.getFullYear()} ${formatClock(ms)}`;
}

/** Two decimals, halves going up towards positive infinity. */
export function round2(v: number): number {
  return Math.round(v * 100) / 100;
}

/** A rejected command's text, shown as it comes. */
export function errorText(err: unknown): string {
  return String(err);
}

export function thousands(n: number): string {
  return n.toLocaleString();
}

export function defaultSessionName(now: number): string {
  return `Log ${formatDateTime(now)}`;
}

/** The rows that are on, in table order, as the back end reads them. */
export function registersToSend(rows: readonly RegisterRow[]) {
  return rows
    .filter((r) => r.active)
    .map((r) => ({ address: r.address, function_code: r.function_code, data_type: r.data_type, label: r.label }));
}

export function newRegisterRow(rowCountAfter: number): RegisterRow {
  return { address: 0, function_code: 4, data_type: 'UInt16', label: `Reg ${rowCountAfter}`, active: true };
}

/** An emptied field gives 0; other text is passed on as its number, so the back end judges it. */
export function addressFromText(text: string): number {
  return text.trim() === '' ? 0 : Number(text);
}

/** Distinct labels of the rows that are on, in table order: one series each. */
export function activeLabels(rows: readonly RegisterRow[]): string[] {
  return [...new Set(rows.filter((r) => r.active).map((r) => r.label))];
}

/**
 * Adds one event to the live window: points are merged by the second of their
 * clock text (later values win) and only the newest LIVE_WINDOW are kept.
 */
export function mergeLivePoint(points: readonly ChartPoint[], event: LogDataPoint): ChartPoint[] {
  const value = round2(event.interpreted_value ?? 0);
  const time = formatClock(event.timestamp);
  const last = points[points.length - 1];
  let next: ChartPoint[];
  if (last && last.time === time) {
    next = points.slice(0, -1);
    next.push({ ...last, [event.label]: value });
  } else {
    next = [...points, { time, ts: event.timestamp, [event.label]: value }];
  }
  return next.length > LIVE_WINDOW ? next.slice(next.length - LIVE_WINDOW) : next;
}

export interface LiveStat {
  label: string;
  records: string;
  min: string;
  max: string;
  mean: string;
}

function isNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

function fixedOrDash(v: number, digits: number): string {
  return Number.isFinite(v) ? v.toFixed(digits) : '-';
}

/** Statistics of the live window per label that holds a value, in the order the labels are first met. */
export function liveStats(points: readonly ChartPoint[], labels: readonly string[]): LiveStat[] {
  const order: string[] = [];
  const acc = new Map<string, { count: number; min: number; max: number; sum: number }>();
  for (const p of points) {
    for (const label of labels) {
      const v = p[label];
      if (!isNumber(v)) continue;
      let a = acc.get(label);
      if (!a) {
        a = { count: 0, min: Infinity, max: -Infinity, sum: 0 };
        acc.set(label, a);
        order.push(label);
      }
      a.count += 1;
      a.min = Math.min(a.min, v);
      a.max = Math.max(a.max, v);
      a.sum += v;
    }
  }
  return order.map((label) => {
    const a = acc.get(label)!;
    return {
      label,
      records: thousands(a.count),
      min: fixedOrDash(a.min, 2),
      max: fixedOrDash(a.max, 2),
      mean: fixedOrDash(a.sum / a.count, 2),
    };
  });
}

/** The demo section draws every fifth point. */
export function demoDrawn(points: readonly ChartPoint[]): ChartPoint[] {
  return points.filter((_, i) => i % 5 === 0);
}

export function demoStats(drawn: readonly ChartPoint[], label = 'Voltage L1') {
  const values = drawn.map((p) => p[label]).filter(isNumber);
  if (values.length === 0) return { min: '0.0', max: '0.0', mean: '0.0' };
  const sum = values.reduce((s, v) => s + v, 0);
  return {
    min: Math.min(...values).toFixed(1),
    max: Math.max(...values).toFixed(1),
    mean: (sum / values.length).toFixed(1),
  };
}

/** "Duur" of a listed session: running (or not yet measurable) sessions read "actief". */
export function sessionDuration(s: Pick<LogSession, 'start_time' | 'end_time'>): string {
  if (s.end_time === null || s.end_time === undefined) return 'actief';
  const d = s.end_time - s.start_time;
  return d > 0 ? formatDuration(d) : 'actief';
}

export type ExportFormat = 'csv' | 'json';

export function exportDefaultPath(sessionId: string, format: ExportFormat): string {
  return `log_export_${sessionId.slice(0, 8)}.${format}`;
}

/** The prompt's answer as a path, or null when the user cancelled or left it empty. */
export function exportPath(answer: string | null): string | null {
  return answer === null || answer.trim() === '' ? null : answer;
}

// --- Stored session view ---

export interface StoredSeriesStats {
  label: string;
  count: number;
  min: number;
  max: number;
  mean: number;
  sd: number;
}

export interface StoredView {
  series: string[];
  points: ChartPoint[];
  stats: StoredSeriesStats[];
}

/**
 * Series, chart points (one per distinct timestamp) and statistics over every
 * record. A value that is not finite (stored infinity, read back as null) is
 * left out of both the chart and the statistics.
 */
export function buildStoredView(records: readonly LogEntry[]): StoredView {
  const series: string[] = [];
  // Running mean and sum of squared deviations per series (Welford): one pass, no copies.
  const acc = new Map<string, { count: number; min: number; max: number; mean: number; m2: number }>();
  const byTs = new Map<number, ChartPoint>();
  const points: ChartPoint[] = [];
  // Rounds share their second, so the clock text is made once per second.
  let second = NaN;
  let clock = '';
  let last: ChartPoint | undefined;
  for (const r of records) {
    let a = acc.get(r.label);
    if (!a) {
      a = { count: 0, min: Infinity, max: -Infinity, mean: 0, m2: 0 };
      acc.set(r.label, a);
      series.push(r.label);
    }
    // Records come in time order, so a round's records follow each other.
    let p = last !== undefined && last.ts === r.timestamp ? last : byTs.get(r.timestamp);
    if (!p) {
      const s = Math.floor(r.timestamp / 1000);
      if (s !== second) {
        second = s;
        clock = formatClock(r.timestamp);
      }
      p = { time: clock, ts: r.timestamp };
      byTs.set(r.timestamp, p);
      points.push(p);
    }
    last = p;
    const v = r.interpreted_value;
    if (!isNumber(v)) continue;
    p[r.label] = round2(v);
    a.count += 1;
    const d = v - a.mean;
    a.mean += d / a.count;
    a.m2 += d * (v - a.mean);
    if (v < a.min) a.min = v;
    if (v > a.max) a.max = v;
  }
  const stats = series.map((label) => {
    const a = acc.get(label)!;
    const none = a.count === 0;
    return { label, count: a.count, min: a.min, max: a.max, mean: none ? NaN : a.mean, sd: none ? NaN : Math.sqrt(a.m2 / a.count) };
  });
  return { series, points, stats };
}

export const DASH = '\u2014';

export function statText(v: number, digits: number, count: number): string {
  return count > 0 && Number.isFinite(v) ? v.toFixed(digits) : DASH;
}

export function fcText(fc: number): string {
  return `FC${two(fc)}`;
}

export function rawText(raw: number): string {
  return `0x${raw.toString(16).toUpperCase().padStart(4, '0')}`;
}

export function valueText(v: number | null): string {
  return isNumber(v) ? v.toFixed(2) : DASH;
}

/**
 * About `count` axis times from first to last, both included; those between lie on whole
 * seconds at least one second apart, so no two labels repeat the same clock text.
 */
export function timeTicks(first: number, last: number, count: number): number[] {
  if (!(last > first)) return [first];
  const n = Math.max(2, Math.floor(count));
  const step = Math.max(1000, Math.ceil((last - first) / (n - 1) / 1000) * 1000);
  const ticks = [first];
  for (let t = Math.ceil(first / step) * step; t < last; t += step) {
    if (t - first >= step / 2 && last - t >= step / 2) ticks.push(t);
  }
  ticks.push(last);
  return ticks;
}

/**
 * Thins chart points to `columns` columns of consecutive points: each column
 * keeps, for every series, the point of its minimum and of its maximum, so no
 * peak disappears. The first and last point always stay (the axis shows their
 * labels). Points already fit when there are at most two per column.
 */
export function thinPoints(points: readonly ChartPoint[], series: readonly string[], columns: number): ChartPoint[] {
  const n = points.length;
  const cols = Math.max(1, Math.floor(columns));
  if (n <= cols * 2) return points.slice();
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[n - 1] = 1;
  const size = n / cols;
  for (let c = 0; c < cols; c++) {
    const from = Math.floor(c * size);
    const to = Math.min(n, Math.floor((c + 1) * size));
    for (const s of series) {
      let minI = -1;
      let maxI = -1;
      let min = Infinity;
      let max = -Infinity;
      for (let i = from; i < to; i++) {
        const v = points[i][s];
        if (!isNumber(v)) continue;
        if (v < min) {
          min = v;
          minI = i;
        }
        if (v > max) {
          max = v;
          maxI = i;
        }
      }
      if (minI >= 0) keep[minI] = 1;
      if (maxI >= 0) keep[maxI] = 1;
    }
  }
  const out: ChartPoint[] = [];
  for (let i = 0; i < n; i++) if (keep[i]) out.push(points[i]);
  return out;
}
