import { describe, expect, it } from 'vitest';
import {
  activeLabels,
  addressFromText,
  buildStoredView,
  DEFAULT_LOG_REGISTERS,
  demoDrawn,
  demoStats,
  exportDefaultPath,
  exportPath,
  fcText,
  formatClock,
  formatDateTime,
  formatDuration,
  liveStats,
  mergeLivePoint,
  newRegisterRow,
  rawText,
  registersToSend,
  round2,
  sessionDuration,
  statText,
  thinPoints,
  timeTicks,
  valueText,
  type ChartPoint,
  type LogDataPoint,
  type LogEntry,
} from '../../src/logger/loggerLogic';

const T0 = new Date(2024, 2, 5, 14, 7, 9, 250).getTime();

function event(label: string, value: number | null, ts: number): LogDataPoint {
  return { address: 0, interpreted_value: value, label, raw_value: 0, record_count: 1, session_id: 's', timestamp: ts };
}

function entry(label: string, value: number | null, ts: number, extra: Partial<LogEntry> = {}): LogEntry {
  return { timestamp: ts, address: 0, fc: 4, raw_value: 0, interpreted_value: value, label, ...extra };
}

describe('formatters', () => {
  it.each([
    [0, '00:00:00'],
    [999, '00:00:00'],
    [61_000, '00:01:01'],
    [90_000_000, '25:00:00'],
    [90_061_000, '25:01:01'],
  ])('formatDuration(%d) is %s', (ms, want) => expect(formatDuration(ms)).toBe(want));

  it('writes local clock and date with two-digit parts', () => {
    expect(formatClock(T0)).toBe('14:07:09');
    expect(formatDateTime(T0)).toBe('05-03-2024 14:07:09');
    expect(formatClock(new Date(2024, 0, 1, 3, 4, 5).getTime())).toBe('03:04:05');
  });

  it.each([
    [{ start_time: 1000, end_time: null }, 'actief'],
    [{ start_time: 1000, end_time: 1000 }, 'actief'],
    [{ start_time: 1000, end_time: 500 }, 'actief'],
    [{ start_time: 1000, end_time: 1000 + 90_061_000 }, '25:01:01'],
  ])('the duration of %j reads %s', (s, want) => expect(sessionDuration(s)).toBe(want));

  it.each([
    [255, '0x00FF'],
    [0, '0x0000'],
    [0x4366, '0x4366'],
    [65535, '0xFFFF'],
  ])('raw %d shows as %s', (raw, want) => expect(rawText(raw)).toBe(want));

  it('writes function codes in two digits and a missing value as a dash', () => {
    expect(fcText(4)).toBe('FC04');
    expect(fcText(1)).toBe('FC01');
    expect(valueText(230)).toBe('230.00');
    expect(valueText(null)).toBe('\u2014');
    expect(statText(Number.NaN, 2, 0)).toBe('\u2014');
  });

  it.each([
    [0.125, 0.13],
    [-0.125, -0.12],
    [230.004, 230],
    [1.999, 2],
  ])('round2(%d) is %d (halves up)', (v, want) => expect(round2(v)).toBe(want));
});

describe('set-up', () => {
  it('sends only the rows that are on, in table order, without their on flag', () => {
    const rows = [...DEFAULT_LOG_REGISTERS, { ...newRegisterRow(3), active: false }, newRegisterRow(4)];
    expect(registersToSend(rows)).toEqual([
      { address: 0, function_code: 4, data_type: 'Float32', label: 'Voltage L1' },
      { address: 70, function_code: 4, data_type: 'Float32', label: 'Frequency' },
      { address: 0, function_code: 4, data_type: 'UInt16', label: 'Reg 4' },
    ]);
    expect(registersToSend(rows.map((r) => ({ ...r, active: false })))).toEqual([]);
  });

  it('gives one series per distinct label of the rows that are on', () => {
    const rows = [...DEFAULT_LOG_REGISTERS, { ...newRegisterRow(3), label: 'Voltage L1' }, { ...newRegisterRow(4), active: false }];
    expect(activeLabels(rows)).toEqual(['Voltage L1', 'Frequency']);
  });

  it.each([
    ['', 0],
    ['  ', 0],
    ['70', 70],
    ['70000', 70000],
    ['1.5', 1.5],
    ['-1', -1],
  ])('address text %j is %d (the back end judges the range)', (text, want) => expect(addressFromText(text)).toBe(want));

  it('proposes the export file from the first eight characters of the id', () => {
    expect(exportDefaultPath('3f2a9c1e-0000-4000-8000-000000000000', 'csv')).toBe('log_export_3f2a9c1e.csv');
    expect(exportDefaultPath('3f2a9c1e-0000-4000-8000-000000000000', 'json')).toBe('log_export_3f2a9c1e.json');
    expect(exportPath(null)).toBeNull();
    expect(exportPath('')).toBeNull();
    expect(exportPath('   ')).toBeNull();
    expect(exportPath('/tmp/a b.csv')).toBe('/tmp/a b.csv');
  });
});

describe('live window', () => {
  const fold = (events: LogDataPoint[]) => events.reduce(mergeLivePoint, [] as ChartPoint[]);

  it('merges events by the second of their clock text; later values win', () => {
    const pts = fold([
      event('Voltage L1', 230.123, T0),
      event('Frequency', 50.016, T0 + 10),
      event('Voltage L1', 231, T0 + 700),
    ]);
    expect(pts).toEqual([{ time: '14:07:09', ts: T0, 'Voltage L1': 231, Frequency: 50.02 }]);
    const next = mergeLivePoint(pts, event('Voltage L1', 229.5, T0 + 1000));
    expect(next).toHaveLength(2);
    expect(next[1]).toEqual({ time: '14:07:10', ts: T0 + 1000, 'Voltage L1': 229.5 });
    expect(pts).toHaveLength(1);
  });

  it('takes a null value as 0', () => {
    expect(fold([event('A', null, T0)])[0].A).toBe(0);
  });

  it('keeps the newest 100 points, and the statistics cover only those', () => {
    const events = Array.from({ length: 150 }, (_, i) => event('A', i, T0 + i * 1000));
    const pts = fold(events);
    expect(pts).toHaveLength(100);
    expect(pts[0].A).toBe(50);
    expect(pts[99].A).toBe(149);
    expect(liveStats(pts, ['A'])).toEqual([{ label: 'A', records: '100', min: '50.00', max: '149.00', mean: '99.50' }]);
  });

  it('lists labels in the order first met, within a point in table order, and only those of rows that are on', () => {
    const pts: ChartPoint[] = [
      { time: 'a', ts: 1, B: 2 },
      { time: 'b', ts: 2, A: 1, B: 4, C: 9 },
      { time: 'c', ts: 3, A: 3 },
    ];
    expect(liveStats(pts, ['A', 'B', 'Z'])).toEqual([
      { label: 'B', records: '2', min: '2.00', max: '4.00', mean: '3.00' },
      { label: 'A', records: '2', min: '1.00', max: '3.00', mean: '2.00' },
    ]);
  });

  it('writes the record count with thousands separators', () => {
    const pts: ChartPoint[] = Array.from({ length: 1234 }, (_, i) => ({ time: String(i), ts: i, A: 1 }));
    expect(liveStats(pts, ['A'])[0].records).toBe((1234).toLocaleString());
  });
});

describe('demo section', () => {
  it('draws every fifth point and summarises Voltage L1 with one decimal', () => {
    const pts: ChartPoint[] = Array.from({ length: 500 }, (_, i) => ({ time: String(i), ts: i, 'Voltage L1': i % 5 === 0 ? 230 + i / 500 : 999 }));
    const drawn = demoDrawn(pts);
    expect(drawn).toHaveLength(100);
    expect(drawn.map((p) => p.ts).slice(0, 3)).toEqual([0, 5, 10]);
    expect(demoStats(drawn)).toEqual({ min: '230.0', max: '231.0', mean: '230.5' });
    expect(demoStats([])).toEqual({ min: '0.0', max: '0.0', mean: '0.0' });
  });
});

describe('stored session view', () => {
  it('makes one point per distinct timestamp and series in order of first occurrence', () => {
    const v = buildStoredView([entry('V', 230.004, T0), entry('F', 50.015, T0), entry('V', 231, T0 + 1000)]);
    expect(v.series).toEqual(['V', 'F']);
    expect(v.points).toEqual([
      { time: '14:07:09', ts: T0, V: 230, F: 50.02 },
      { time: '14:07:10', ts: T0 + 1000, V: 231 },
    ]);
  });

  it('keeps points of the same second apart when their milliseconds differ; a repeated label replaces', () => {
    const v = buildStoredView([entry('V', 1, T0), entry('V', 2, T0 + 1), entry('V', 3, T0 + 1)]);
    expect(v.points.map((p) => [p.time, p.V])).toEqual([
      ['14:07:09', 1],
      ['14:07:09', 3],
    ]);
  });

  it('computes min, max, mean and population SD over every record: 1, 2, 3, 4', () => {
    const [s] = buildStoredView([1, 2, 3, 4].map((v, i) => entry('S', v, T0 + i))).stats;
    expect([statText(s.min, 1, s.count), statText(s.max, 1, s.count), statText(s.mean, 2, s.count), statText(s.sd, 2, s.count)]).toEqual([
      '1.0',
      '4.0',
      '2.50',
      '1.12',
    ]);
  });

  it('leaves a null value out of the statistics and the chart', () => {
    const v = buildStoredView([entry('S', 1, T0), entry('S', null, T0 + 1), entry('S', 3, T0 + 2), entry('N', null, T0 + 3)]);
    expect(v.stats[0]).toMatchObject({ count: 2, min: 1, max: 3, mean: 2, sd: 1 });
    expect(v.points[1]).toEqual({ time: '14:07:09', ts: T0 + 1 });
    expect(v.stats[1].count).toBe(0);
    expect(statText(v.stats[1].min, 1, v.stats[1].count)).toBe('\u2014');
  });
});

describe('chart thinning', () => {
  // A deterministic wobble with a spike in A and a dip in B at odd places.
  const points: ChartPoint[] = Array.from({ length: 50_000 }, (_, i) => ({
    time: String(i),
    ts: i,
    A: i === 31_337 ? 1000 : Math.sin(i / 7) * 10,
    B: i === 7_777 ? -500 : Math.cos(i / 13) * 5,
  }));

  it.each([1, 7, 640, 1180])('keeps each column\'s min and max of every series at %d columns', (cols) => {
    const thin = thinPoints(points, ['A', 'B'], cols);
    expect(thin.length).toBeLessThanOrEqual(cols * 4 + 2);
    expect(thin[0]).toBe(points[0]);
    expect(thin[thin.length - 1]).toBe(points[points.length - 1]);
    for (let i = 1; i < thin.length; i++) expect(thin[i].ts).toBeGreaterThan(thin[i - 1].ts);
    const size = points.length / cols;
    const kept = new Set(thin.map((p) => p.ts));
    for (let c = 0; c < cols; c++) {
      const column = points.slice(Math.floor(c * size), Math.floor((c + 1) * size));
      const shown = column.filter((p) => kept.has(p.ts));
      for (const s of ['A', 'B']) {
        const all = column.map((p) => p[s] as number);
        const seen = shown.map((p) => p[s] as number);
        expect(Math.max(...seen)).toBe(Math.max(...all));
        expect(Math.min(...seen)).toBe(Math.min(...all));
      }
    }
    expect(thin.some((p) => p.A === 1000)).toBe(true);
    expect(thin.some((p) => p.B === -500)).toBe(true);
  });

  it('leaves points that already fit, and skips gaps of a series', () => {
    const few = points.slice(0, 20);
    expect(thinPoints(few, ['A'], 10)).toEqual(few);
    const gappy: ChartPoint[] = Array.from({ length: 100 }, (_, i): ChartPoint => (i % 2 ? { time: '', ts: i } : { time: '', ts: i, A: i }));
    const thin = thinPoints(gappy, ['A'], 5);
    expect(thin.map((p) => p.ts)).toEqual([0, 18, 20, 38, 40, 58, 60, 78, 80, 98, 99]);
  });
});

describe('time axis', () => {
  it.each([
    [0, 0, 8, [0]],
    [0, 10_000, 11, [0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10_000]],
    [0, 10_000, 3, [0, 5000, 10_000]],
    // 2000 would crowd the last label.
    [250, 2_100, 8, [250, 1000, 2_100]],
    [1_700_000_000_123, 1_700_002_500_000, 2, [1_700_000_000_123, 1_700_002_500_000]],
  ])('ticks from %d to %d for about %d labels', (first, last, count, want) => expect(timeTicks(first, last, count)).toEqual(want));

  it('never repeats a clock text and ends on the last point', () => {
    const first = T0 + 17;
    const ticks = timeTicks(first, first + 2_345_678, 10);
    expect(ticks.length).toBeLessThanOrEqual(11);
    expect(ticks[0]).toBe(first);
    expect(ticks.at(-1)).toBe(first + 2_345_678);
    const texts = ticks.map(formatClock);
    expect(new Set(texts).size).toBe(texts.length);
  });
});
