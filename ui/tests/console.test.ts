import { describe, expect, it } from 'vitest';
import {
  combineEntries,
  copyText,
  countRows,
  dragHeight,
  filterRows,
  safeColor,
  type ConsoleFilter,
} from '../src/frame/consoleLogic';
import type { ConsoleEntry } from '../src/frame/consoleTypes';

const tx: ConsoleEntry = {
  id: 1,
  timestamp: '10:00:00.000',
  direction: 'TX',
  message: '01 03 00 00 00 0A C5 CD',
  description: 'Read 10 Holding Registers from address 0',
  parts: [
    { text: '01', color: '#3B82F6' },
    { text: '03', color: '#22C55E' },
    { text: '00 00 00 0A', color: '#FAFAFA' },
    { text: 'C5 CD', color: '#FB923C' },
  ],
};
const rx: ConsoleEntry = { id: 2, timestamp: '10:00:00.100', direction: 'RX', message: '01 03 04 00 01 01 00 AA 63' };
const info: ConsoleEntry = { id: 3, timestamp: '10:00:01.000', direction: 'INFO', message: 'Connected to 127.0.0.1:502' };
const err: ConsoleEntry = { id: 4, timestamp: '10:00:02.000', direction: 'ERROR', message: 'Connection failed: refused' };
const live = [err, info, rx, tx];
const rows = combineEntries(false, [], live);

describe('console filter and search', () => {
  const cases: [string, ConsoleFilter, string, number[]][] = [
    ['all keeps every line', 'all', '', [4, 3, 2, 1]],
    ['errors keeps only ERROR lines', 'errors', '', [4]],
    ['tx keeps only TX lines', 'tx', '', [1]],
    ['rx keeps only RX lines', 'rx', '', [2]],
    ['search is trimmed and case-blind', 'all', '  c5 cd ', [1]],
    ['search spans neighbouring parts', 'all', '01 03', [2, 1]],
    ['search ignores the description', 'all', 'Holding', []],
    ['search and filter combine', 'rx', '01 03', [2]],
    ['blank search keeps everything', 'all', '   ', [4, 3, 2, 1]],
  ];
  it.each(cases)('%s', (_name, filter, search, ids) => {
    expect(filterRows(rows, filter, search).map((r) => r.entry.id)).toEqual(ids);
  });

  it('counts TX, RX and ERROR but not INFO', () => {
    expect(countRows(rows)).toEqual({ tx: 1, rx: 1, errors: 1 });
    expect(countRows(combineEntries(false, [], [info]))).toEqual({ tx: 0, rx: 0, errors: 0 });
  });
});

describe('console combined list', () => {
  it('puts demo entries first in their order, then live entries, with distinct keys for equal ids', () => {
    const demo: ConsoleEntry[] = [
      { id: 1, timestamp: '09:00:00', direction: 'TX', message: 'a' },
      { id: 2, timestamp: '09:00:01', direction: 'RX', message: 'b' },
    ];
    const combined = combineEntries(true, demo, [rx, tx]);
    expect(combined.map((r) => `${r.source}:${r.entry.id}`)).toEqual(['demo:1', 'demo:2', 'live:2', 'live:1']);
    expect(new Set(combined.map((r) => r.key)).size).toBe(4);
    expect(combineEntries(false, demo, [rx]).map((r) => r.source)).toEqual(['live']);
  });
});

describe('console copy text', () => {
  it('writes one line per shown entry with the description after an em dash', () => {
    expect(copyText(filterRows(rows, 'all', ''))).toBe(
      [
        '[10:00:02.000] ERROR: Connection failed: refused',
        '[10:00:01.000] INFO: Connected to 127.0.0.1:502',
        '[10:00:00.100] RX: 01 03 04 00 01 01 00 AA 63',
        '[10:00:00.000] TX: 01 03 00 00 00 0A C5 CD \u2014 Read 10 Holding Registers from address 0',
      ].join('\n'),
    );
  });
  it('gives the empty text for an empty list and skips an empty description', () => {
    expect(copyText([])).toBe('');
    expect(copyText(combineEntries(false, [], [{ ...err, description: '' }]))).toBe(
      '[10:00:02.000] ERROR: Connection failed: refused',
    );
  });
});

describe('console drag height', () => {
  const cases: [string, number, number, number, number, number][] = [
    ['dragging up grows the panel', 200, 500, 450, 800, 250],
    ['dragging down shrinks it', 200, 500, 550, 800, 150],
    ['far up stops at half the window', 200, 500, -2000, 800, 400],
    ['far down stops at 100 px', 200, 500, 2000, 800, 100],
    ['a window below 200 px always gives 100 px', 150, 100, 0, 180, 100],
  ];
  it.each(cases)('%s', (_n, h, y0, y1, inner, want) => {
    expect(dragHeight(h, y0, y1, inner)).toBe(want);
  });
});

describe('frame part colours', () => {
  it.each([
    ['#FB923C', '#FB923C'],
    ['#fb923c', '#fb923c'],
    ['red', undefined],
    ['#FFF', undefined],
    ['#FB923C; background:url(x)', undefined],
    [42, undefined],
  ])('%s', (input, want) => {
    expect(safeColor(input)).toBe(want);
  });
});
