// Pure rules of the console panel: which rows show, what they count, what copy writes.
import type { ConsoleEntry } from './consoleTypes';

export type ConsoleFilter = 'all' | 'errors' | 'tx' | 'rx';

export interface ConsoleRow {
  key: string;
  source: 'demo' | 'live';
  entry: ConsoleEntry;
}

/** Demo entries (oldest first) before the live ones (newest first). */
export function combineEntries(demoActive: boolean, demo: ConsoleEntry[], live: ConsoleEntry[]): ConsoleRow[] {
  const liveRows = live.map((entry): ConsoleRow => ({ key: `live-${entry.id}`, source: 'live', entry }));
  if (!demoActive) return liveRows;
  const demoRows = demo.map((e): ConsoleRow => ({
    key: `demo-${e.id}`,
    source: 'demo',
    entry: {
      id: e.id,
      timestamp: e.timestamp,
      direction: e.direction,
      message: e.message,
      description: e.description,
      parts: e.parts,
    },
  }));
  return [...demoRows, ...liveRows];
}

const FILTER_DIRECTION: Record<Exclude<ConsoleFilter, 'all'>, string> = {
  errors: 'ERROR',
  tx: 'TX',
  rx: 'RX',
};

export function filterRows(rows: ConsoleRow[], filter: ConsoleFilter, search: string): ConsoleRow[] {
  const wanted = filter === 'all' ? null : FILTER_DIRECTION[filter];
  const needle = search.trim().toLowerCase();
  return rows.filter(
    (r) =>
      (wanted === null || r.entry.direction === wanted) &&
      (needle === '' || r.entry.message.toLowerCase().includes(needle)),
  );
}

export interface ConsoleCounts {
  tx: number;
  rx: number;
  errors: number;
}

export function countRows(rows: ConsoleRow[]): ConsoleCounts {
  const counts = { tx: 0, rx: 0, errors: 0 };
  for (const r of rows) {
    if (r.entry.direction === 'TX') counts.tx++;
    else if (r.entry.direction === 'RX') counts.rx++;
    else if (r.entry.direction === 'ERROR') counts.errors++;
  }
  return counts;
}

export function copyLine(e: ConsoleEntry): string {
  const tail = e.description ? ` \u2014 ${e.description}` : '';
  return `[${e.timestamp}] ${e.direction}: ${e.message}${tail}`;
}

export function copyText(rows: ConsoleRow[]): string {
  return rows.map((r) => copyLine(r.entry)).join('\n');
}

export const MIN_CONSOLE_HEIGHT = 100;

/** Height while dragging: upwards grows; at most half the window, then at least 100 px. */
export function dragHeight(startHeight: number, startY: number, currentY: number, innerHeight: number): number {
  const wanted = startHeight + (startY - currentY);
  return Math.max(MIN_CONSOLE_HEIGHT, Math.min(wanted, innerHeight / 2));
}

const HEX_COLOR = /^#[0-9A-Fa-f]{6}$/;

/** A part's colour is applied only when it is a plain #RRGGBB value. */
export function safeColor(color: unknown): string | undefined {
  return typeof color === 'string' && HEX_COLOR.test(color) ? color : undefined;
}
