import { describe, expect, it } from 'vitest';
import {
  DEMO_DEVICES,
  demoConsoleEntries,
  demoLogPoints,
  demoReading,
  demoScanResults,
  secondsAgoClock,
} from '../src/frame/demo/data';
import { useDemoStore } from '../src/frame/demo/store';

const fixed = (r: number) => () => r;

describe('demoReading', () => {
  it.each([
    ['the centre at r = 0.5', 230.2, 2, 0.5, 230.2],
    ['the low end at r = 0', 230.2, 2, 0, 229.2],
    ['near the high end', 50.02, 0.1, 0.9999, 50.1],
    ['jitter 0 always reads the value', 0, 0, 0.123, 0],
    ['a half rounds up', 0.05, 0, 0.5, 0.1],
  ])('%s', (_n, value, jitter, r, want) => {
    expect(demoReading(value, jitter, fixed(r))).toBeCloseTo(want, 10);
  });
});

describe('demo log points', () => {
  const now = Date.UTC(2026, 0, 1, 12, 0, 0);
  const points = demoLogPoints(now);
  it('holds 500 points 3.6 s apart ending 3.6 s before generation', () => {
    expect(points).toHaveLength(500);
    expect(points[0].ts).toBe(now - 1_800_000);
    expect(points[499].ts).toBe(now - 3600);
    expect(Object.keys(points[0])).toEqual(['time', 'ts', 'Voltage L1', 'Frequency', 'Import kWh']);
    expect(points[0].time).toMatch(/^\d\d:\d\d:\d\d$/);
  });
  it('keeps frequency at 50 or 50.1 and voltage within 228.7..231.7', () => {
    for (const p of points) {
      expect([50, 50.1]).toContain(p.Frequency);
      expect(p['Voltage L1']).toBeGreaterThanOrEqual(228.7);
      expect(p['Voltage L1']).toBeLessThanOrEqual(231.7);
    }
  });
  it('raises the energy counter by 0.003 per point without rounding', () => {
    expect(points[0]['Import kWh']).toBe(14523.7);
    expect(points[499]['Import kWh']).toBeCloseTo(14525.197, 9);
  });
});

describe('demo scan results', () => {
  it('covers the 21 addresses with float halves and never 65535', () => {
    const results = demoScanResults(fixed(0.99999999));
    expect(results.map((r) => r.address)).toEqual([0, 1, 2, 3, 6, 7, 12, 13, 14, 15, 30, 31, 40, 41, 42, 70, 71, 72, 73, 84, 85]);
    expect(results.every((r) => r.function_code === 4 && r.value === 65534)).toBe(true);
    expect(results.find((r) => r.address === 42)?.data_type_hint).toBe('Float32 (high)');
    expect(results.find((r) => r.address === 85)?.data_type_hint).toBe('Float32 (low)');
    expect(Object.keys(results[0])).toEqual(['function_code', 'address', 'value', 'data_type_hint']);
  });
});

describe('demo console entries', () => {
  const entries = demoConsoleEntries(Date.now(), fixed(0));
  it('numbers 28 entries 1..28 with 26 frame lines', () => {
    expect(entries.map((e) => e.id)).toEqual(Array.from({ length: 28 }, (_, i) => i + 1));
    expect(entries.filter((e) => e.parts).length).toBe(26);
    expect(entries[26].parts).toBeUndefined();
    expect(entries[27].parts).toBeUndefined();
    const count = (d: string) => entries.filter((e) => e.direction === d).length;
    expect([count('TX'), count('RX'), count('ERROR')]).toEqual([14, 12, 2]);
  });
  it('builds request and response frames from their parts', () => {
    expect(entries[4]).toMatchObject({
      direction: 'TX',
      message: '01 03 00 04 00 02 XX XX',
      description: 'Read 2 registers from address 4',
    });
    expect(entries[5].message).toBe('01 03 04 00 00 00 00 XX XX');
    for (const e of entries.filter((x) => x.parts)) {
      expect(e.parts!.map((p) => p.text).join(' ')).toBe(e.message);
    }
  });
  it('rounds the response values on their stored value', () => {
    const descriptions = entries.filter((e) => e.direction === 'RX').map((e) => e.description);
    expect(descriptions).toEqual(
      ['231.4', '4.8', '2847.5', '50.0', '12.3', '0.9', '1523.2', '230.8', '5.0', '2801.3', '50.0', '11.9'].map(
        (v) => `${v} (Float32)`,
      ),
    );
  });
  it('ends with the exception frame and the timeout line', () => {
    expect(entries[25]).toMatchObject({
      direction: 'ERROR',
      message: '01 84 02 XX XX',
      description: 'Exception 02: Illegal Data Address \u2014 register 500 bestaat niet',
    });
    expect(entries[27].message).toBe('Timeout: geen antwoord van slave 10 binnen 1000ms');
  });
});

describe('demo store', () => {
  it('starts off and toggles back and forth without touching its data', () => {
    const before = useDemoStore.getState();
    expect(before.active).toBe(false);
    before.toggle();
    expect(useDemoStore.getState().active).toBe(true);
    useDemoStore.getState().toggle();
    const after = useDemoStore.getState();
    expect(after.active).toBe(false);
    expect(after.consoleEntries).toBe(before.consoleEntries);
    expect(after.logPoints).toBe(before.logPoints);
    expect(after.devices).toBe(DEMO_DEVICES);
  });
  it('writes past moments as HH:MM:SS', () => {
    const now = new Date(2026, 0, 1, 0, 0, 1, 500).getTime();
    expect(secondsAgoClock(2, now)).toBe('23:59:59');
    expect(secondsAgoClock(0.5, now)).toBe('00:00:01');
  });
});
