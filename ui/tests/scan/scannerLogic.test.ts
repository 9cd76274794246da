import { describe, expect, it } from 'vitest';
import {
  dataModelAddress,
  heatmapAddress,
  heatmapColor,
  HEATMAP_COLORS,
  HEATMAP_SIZE,
  hoverLines,
  isSecondHalf,
  nextSort,
  paintHeatmap,
  pairText,
  progressLine,
  rowWindow,
  scanArgs,
  ScanResults,
  scanTimeEstimate,
  sortMark,
  TableRowCache,
  tableRows,
  type RegisterScanResult,
  type TableFilter,
} from '../../src/scan/scannerLogic';

const r = (function_code: number, address: number, value: number, data_type_hint = 'UInt16'): RegisterScanResult => ({
  function_code,
  address,
  value,
  data_type_hint,
});

describe('time estimate', () => {
  it.each([
    ['0', '999', 100, 2, 'tcp', '~1s'],
    ['0', '999', 100, 2, 'rtu', '~3s'],
    ['0', '65535', 100, 2, 'rtu', '~3 minuten'],
    ['0', '999', 100, 2, 'ascii', '~1s'],
    ['0', '999', 100, 2, null, '~1s'],
    ['0', '999', 10, 1, 'rtu', '~12s'],
    // 2000 requests of 30 ms: exactly a minute
    ['0', '19999', 10, 1, 'tcp', '~1 minuten'],
    ['0', '0', 125, 4, 'tcp', '~1s'],
    ['', '', 100, 1, 'tcp', '~1s'],
    ['10', '5', 100, 1, 'tcp', '~0s'],
    ['x', '999', 100, 1, 'tcp', '—'],
  ])('%j to %j at batch %d, %d codes on %j: %j', (start, end, batch, codes, type, want) =>
    expect(scanTimeEstimate(start, end, batch, codes, type)).toBe(want),
  );
});

describe('command and progress', () => {
  it('should send the codes ascending and the range converted', () => {
    expect(scanArgs(new Set([4, 1, 3]), ' 10', '', 25)).toEqual({ functionCodes: [1, 3, 4], startAddress: 10, endAddress: 0, batchSize: 25 });
    expect(scanArgs(new Set([3]), '1e', '99', 100).startAddress).toBeNaN();
  });

  it.each([
    [{ function_code: 3, scanned: 65536, total: 65536, percent: 100, found_count: 65536 }, 'FC03: 65,536 / 65,536 (100%) — 65536 registers gevonden'],
    [{ function_code: 4, scanned: 100, total: 1000, percent: 10.4999, found_count: 2 }, 'FC04: 100 / 1,000 (10%) — 2 registers gevonden'],
    [{ function_code: 1, scanned: 5, total: 8, percent: 62.5, found_count: 0 }, 'FC01: 5 / 8 (63%) — 0 registers gevonden'],
    [{ function_code: 7, scanned: 1, total: 1, percent: null, found_count: 0 }, 'FC07: 1 / 1 (0%) — 0 registers gevonden'],
  ])('%j reads %j', (p, want) => expect(progressLine(p, 'en-US')).toBe(want));

  it.each([
    [1, 0, 1],
    [2, 5, 10006],
    [3, 0, 40001],
    [4, 65535, 95536],
    [7, 12, 12],
  ])('FC%d address %d is data-model number %d', (fc, a, want) => expect(dataModelAddress(fc, a)).toBe(want));
});

describe('result index', () => {
  it('should find the first and last result per address and the first per code', () => {
    const data = ScanResults.from([r(3, 5, 1), r(4, 5, 0), r(3, 5, 9), r(4, 6, 2)]);
    expect(data.firstAt(5)).toEqual(r(3, 5, 1));
    expect(data.lastAt(5)).toEqual(r(3, 5, 9));
    expect(data.firstWith(4, 5)).toEqual(r(4, 5, 0));
    expect(data.firstWith(3, 6)).toBeUndefined();
    expect(data.firstWith(1, 5)).toBeUndefined();
    expect(data.firstAt(7)).toBeUndefined();
  });

  it('should keep a result outside the address space in the list without indexing it', () => {
    const data = ScanResults.from([r(3, 65536, 1), r(3, -1, 1)]);
    expect(data.results).toHaveLength(2);
    expect(data.firstAt(65536)).toBeUndefined();
    expect(data.lastAt(-1)).toBeUndefined();
  });
});

describe('pair decoding', () => {
  const F = 'Float32?';
  it.each([
    ['a plausible pair', [r(3, 10, 0x4366, F), r(3, 11, 0x8000)], '230.5 (ABCD)'],
    ['a negative pair', [r(3, 10, 0xc366, F), r(3, 11, 0x8000)], '-230.5 (ABCD)'],
    ['the partner arriving first', [r(3, 11, 0x8000), r(3, 10, 0x4366, F)], '230.5 (ABCD)'],
    ['no partner', [r(3, 10, 0x4366, F)], '—'],
    ['a partner of another code only', [r(3, 10, 0x4366, F), r(4, 11, 0x8000)], '—'],
    ['NaN', [r(3, 10, 0x7fc0, F), r(3, 11, 0)], '—'],
    ['1e9', [r(3, 10, 0x4e6e, F), r(3, 11, 0x6b28)], '—'],
    ['just under 1e9', [r(3, 10, 0x4e6e, F), r(3, 11, 0x6b27)], '999999936.0 (ABCD)'],
    ['zero', [r(3, 10, 0x0000, F), r(3, 11, 0)], '—'],
    ['a row without the hint', [r(3, 10, 0x4366, 'UInt16'), r(3, 11, 0x8000)], '—'],
  ])('%s', (_name, list, want) => {
    const data = ScanResults.from(list);
    const row = data.firstWith(3, 10) as RegisterScanResult;
    expect(pairText(row, data)).toBe(want);
  });

  it('should use the first partner when one address answered twice', () => {
    const data = ScanResults.from([r(3, 10, 0x4366, F), r(3, 11, 0x8000), r(3, 11, 0)]);
    expect(pairText(data.results[0], data)).toBe('230.5 (ABCD)');
  });

  it('should shade a "Float32?" row after a "Float32?" row of the same code', () => {
    const data = ScanResults.from([r(3, 0, 0x4300, F), r(3, 1, 0x1234, F), r(3, 2, 0x4300, F), r(4, 3, 0x4300, F), r(3, 5, 1, 'UInt16')]);
    expect(data.results.map((x) => isSecondHalf(x, data))).toEqual([false, true, true, false, false]);
  });
});

describe('table rows', () => {
  const list = [
    r(4, 2, 0, 'Zero'),
    r(3, 1, 0x4142, 'ASCII?'),
    r(3, 0, 7),
    r(4, 1, 0x4300, 'Float32?'),
    r(3, 2, 7),
    r(4, 0, 7, 'Float32 (high)'),
  ];
  const all: TableFilter = { fc: null, type: 'all', nonZero: false };
  const by = (key: 'fc' | 'address' | 'value' | 'hint', ascending = true) => ({ key, ascending });

  it.each([
    ['address ascending, ties in arrival order', all, by('address'), [2, 5, 1, 3, 0, 4]],
    ['address descending, ties still in arrival order', all, by('address', false), [0, 4, 1, 3, 2, 5]],
    ['code', all, by('fc'), [1, 2, 4, 0, 3, 5]],
    ['value descending', all, by('value', false), [3, 1, 2, 4, 5, 0]],
    ['hint as text', all, by('hint'), [1, 5, 3, 2, 4, 0]],
    ['one code', { ...all, fc: 4 }, by('address'), [5, 3, 0]],
    ['one type', { ...all, type: 'UInt16' }, by('address'), [2, 4]],
    ['non-zero only', { ...all, nonZero: true }, by('address'), [2, 5, 1, 3, 4]],
    ['a type no result has', { ...all, type: 'Zero', fc: 3 }, by('address'), []],
  ])('%s', (_name, filter, sort, want) => expect(tableRows(list, filter, sort)).toEqual(want));

  it('should rank texts that the collation holds equal together, by arrival', () => {
    const rows = [r(3, 0, 1, 'b'), r(3, 1, 1, 'B'), r(3, 2, 1, 'a'), r(3, 3, 1, 'b')];
    const caseless = (a: string, b: string) => a.toLowerCase().localeCompare(b.toLowerCase());
    expect(tableRows(rows, all, by('hint'), caseless)).toEqual([2, 0, 1, 3]);
  });

  it('should sort the demo hints, which no type filter but "Alle types" keeps', () => {
    const demo = [r(4, 0, 1, 'Float32 (high)'), r(4, 1, 1, 'Float32 (low)')];
    for (const type of ['Float32?', 'ASCII?', 'UInt16', 'Zero']) expect(tableRows(demo, { ...all, type }, by('address'))).toEqual([]);
  });

  // A fixed pseudo-random stream: addresses, values and hints with many ties.
  const stream = (n: number) => {
    let x = 12345;
    const next = (m: number) => ((x = (x * 1103515245 + 12345) % 2147483648), x % m);
    const hints = ['Zero', 'UInt16', 'Float32?', 'ASCII?'];
    return Array.from({ length: n }, () => r(3 + next(2), next(50), next(4) === 0 ? 0 : next(300), hints[next(4)]));
  };

  it.each([
    ['address', true, all],
    ['address', false, { ...all, nonZero: true }],
    ['value', false, all],
    ['fc', true, { ...all, type: 'UInt16' }],
    ['hint', true, all],
    ['hint', false, { ...all, fc: 4 }],
  ] as const)('should grow by %s (ascending %s) in chunks exactly as a sort of all would', (key, ascending, filter) => {
    const results = stream(600);
    const data = new ScanResults();
    const cache = new TableRowCache();
    const sort = { key, ascending };
    for (const size of [0, 1, 7, 100, 250, 242]) {
      const start = data.results.length;
      results.slice(start, start + size).forEach((x) => data.addResult(x));
      expect(cache.rows(data, filter, sort)).toEqual(tableRows(data.results, filter, sort));
    }
  });

  it('should sort afresh for another filter, sort or results list', () => {
    const data = ScanResults.from(stream(50));
    const cache = new TableRowCache();
    const sort = { key: 'value' as const, ascending: true };
    cache.rows(data, all, sort);
    const other = { ...all, nonZero: true };
    expect(cache.rows(data, other, sort)).toEqual(tableRows(data.results, other, sort));
    const down = { key: 'value' as const, ascending: false };
    expect(cache.rows(data, other, down)).toEqual(tableRows(data.results, other, down));
    const fresh = ScanResults.from(stream(10));
    expect(cache.rows(fresh, other, down)).toEqual(tableRows(fresh.results, other, down));
  });

  it.each([
    [{ key: 'address', ascending: true }, 'address', { key: 'address', ascending: false }],
    [{ key: 'address', ascending: false }, 'address', { key: 'address', ascending: true }],
    [{ key: 'address', ascending: false }, 'hint', { key: 'hint', ascending: true }],
  ] as const)('sort %j clicked on %j gives %j', (sort, key, want) => expect(nextSort(sort, key)).toEqual(want));

  it('should mark only the active header', () => {
    expect(sortMark({ key: 'value', ascending: true }, 'value')).toBe(' ▲');
    expect(sortMark({ key: 'value', ascending: false }, 'value')).toBe(' ▼');
    expect(sortMark({ key: 'value', ascending: false }, 'fc')).toBe('');
  });
});

describe('row window', () => {
  it.each([
    ['the top', 0, 100, { first: 0, end: 13, padTop: 0, padBottom: 87 * 28 }],
    ['the middle', 28 * 50, 100, { first: 42, end: 63, padTop: 42 * 28, padBottom: 37 * 28 }],
    ['the bottom', 28 * 95, 100, { first: 87, end: 100, padTop: 87 * 28, padBottom: 0 }],
    ['past the end after a filter', 28 * 5000, 10, { first: 10, end: 10, padTop: 280, padBottom: 0 }],
    ['an empty list', 0, 0, { first: 0, end: 0, padTop: 0, padBottom: 0 }],
  ])('%s', (_name, scrollTop, count, want) => expect(rowWindow(scrollTop, 140, 28, count, 8)).toEqual(want));

  it('should draw a few rows of a full address space', () => {
    const w = rowWindow(28 * 30_000, 448, 28, 65_536);
    expect(w.end - w.first).toBeLessThan(40);
    expect(w.padTop + (w.end - w.first) * 28 + w.padBottom).toBe(65_536 * 28);
  });
});

describe('heatmap', () => {
  it.each([
    ['zero value', [r(3, 5, 0)], [], HEATMAP_COLORS.zero],
    ['non-zero value', [r(3, 5, 3)], [], HEATMAP_COLORS.nonZero],
    ['the later of two codes', [r(3, 5, 0), r(4, 5, 9)], [], HEATMAP_COLORS.nonZero],
    ['the later of two codes, zero', [r(4, 5, 9), r(3, 5, 0)], [], HEATMAP_COLORS.zero],
    ['an exception only', [], [5], HEATMAP_COLORS.exception],
    ['an exception and a result', [r(3, 5, 0)], [5], HEATMAP_COLORS.zero],
    ['nothing', [r(3, 6, 1)], [4], null],
  ])('%s', (_name, results, exceptions, want) => {
    const data = ScanResults.from(results);
    for (const address of exceptions) data.addException({ function_code: 3, address, exception_code: 2 });
    expect(heatmapColor(5, data)).toBe(want);
  });

  const pixel = (pixels: Uint8ClampedArray, x: number, y: number) => {
    const p = (y * HEATMAP_SIZE + x) * 4;
    const hex = (n: number) => n.toString(16).padStart(2, '0');
    return `#${hex(pixels[p])}${hex(pixels[p + 1])}${hex(pixels[p + 2])}`.toUpperCase();
  };

  it('should paint each address of the range as its 2 x 2 block, the rest background', () => {
    const data = ScanResults.from([r(3, 0, 0), r(3, 257, 1), r(3, 65535, 1), r(3, 300, 1)]);
    const pixels = new Uint8ClampedArray(HEATMAP_SIZE * HEATMAP_SIZE * 4);
    paintHeatmap(pixels, '0', '65535', data);
    expect([pixel(pixels, 0, 0), pixel(pixels, 1, 1)]).toEqual([HEATMAP_COLORS.zero, HEATMAP_COLORS.zero]);
    // 257: row 1, column 1
    expect([pixel(pixels, 2, 2), pixel(pixels, 3, 3), pixel(pixels, 4, 2)]).toEqual([
      HEATMAP_COLORS.nonZero,
      HEATMAP_COLORS.nonZero,
      HEATMAP_COLORS.background.toUpperCase(),
    ]);
    expect(pixel(pixels, 511, 511)).toBe(HEATMAP_COLORS.nonZero);
    expect(pixels[3]).toBe(255);

    paintHeatmap(pixels, '1', '299', data);
    expect(pixel(pixels, 0, 0)).toBe(HEATMAP_COLORS.background.toUpperCase());
    expect(pixel(pixels, 2, 2)).toBe(HEATMAP_COLORS.nonZero);
    // 300 lies past the end: background
    expect(pixel(pixels, (300 % 256) * 2, 2)).toBe(HEATMAP_COLORS.background.toUpperCase());

    paintHeatmap(pixels, 'x', '65535', data);
    expect(pixel(pixels, 511, 511)).toBe(HEATMAP_COLORS.background.toUpperCase());
  });

  it.each([
    [0, 0, 512, 512, 0],
    [3.9, 1.9, 512, 512, 1],
    [2, 2, 512, 512, 257],
    [511.9, 511.9, 512, 512, 65535],
    [128, 128, 256, 256, 256 * 128 + 128],
    [512, 0, 512, 512, null],
    [-1, 0, 512, 512, null],
    [0, 0, 0, 0, null],
  ])('pointer at (%d, %d) on %d x %d is address %j', (x, y, w, h, want) => expect(heatmapAddress(x, y, w, h)).toBe(want));

  it('should describe the hovered address by its first result, or say there is none', () => {
    const data = ScanResults.from([r(3, 5, 0x4142, 'ASCII?'), r(4, 5, 0)]);
    expect(hoverLines(5, data)).toEqual(['Adres: 5 (0x0005)', 'Waarde: 16706 (0x4142)', 'Type: ASCII?']);
    expect(hoverLines(65535, data)).toEqual(['Adres: 65535 (0xFFFF)', 'Geen data']);
  });
});
