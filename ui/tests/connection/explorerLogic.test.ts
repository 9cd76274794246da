import { describe, expect, it } from 'vitest';
import { decodeFloat32, type ByteOrder } from '../../src/connection/decoders';
import {
  clampCount,
  float32Words,
  planWrite,
  presetFromTemplate,
  startNumber,
  takeHandOff,
  TEMPLATE_KEY,
  writeDataModelNumber,
  WRITE_NOTE_EMPTY,
  WRITE_NOTE_FLOAT,
  WRITE_NOTE_WORD,
} from '../../src/connection/explorerLogic';

describe('read inputs', () => {
  it.each([
    ['0', 10],
    ['', 10],
    ['abc', 10],
    ['-5', 1],
    ['200', 125],
    ['125', 125],
    [' 7 ', 7],
    ['2.5', 2.5],
  ])('count text %j reads %d', (text, want) => expect(clampCount(text)).toBe(want));

  it.each([
    ['', 0],
    ['x', 0],
    ['100', 100],
    ['-3', -3],
    ['70000', 70000],
  ])('start text %j is %d', (text, want) => expect(startNumber(text)).toBe(want));
});

describe('write plans', () => {
  it.each([
    ['-1', 'Int16', { kind: 'register', value: 65535, raw: 'FFFF', code: 'FC06' }],
    ['-32768', 'Int16', { kind: 'register', value: 32768, raw: '8000', code: 'FC06' }],
    ['65535', 'UInt16', { kind: 'register', value: 65535, raw: 'FFFF', code: 'FC06' }],
    ['-1', 'UInt16', { kind: 'register', value: 65535, raw: 'FFFF', code: 'FC06' }],
    [' 42 ', 'UInt16', { kind: 'register', value: 42, raw: '002A', code: 'FC06' }],
    ['false', 'Bool', { kind: 'coil', on: false, raw: '0000', code: 'FC05' }],
    ['FALSE', 'Bool', { kind: 'coil', on: false, raw: '0000', code: 'FC05' }],
    ['0', 'Bool', { kind: 'coil', on: false, raw: '0000', code: 'FC05' }],
    ['1', 'Bool', { kind: 'coil', on: true, raw: 'FF00', code: 'FC05' }],
    ['yes', 'Bool', { kind: 'coil', on: true, raw: 'FF00', code: 'FC05' }],
  ] as const)('%j as %s', (text, type, want) => expect(planWrite(text, type, 'ABCD')).toEqual(want));

  it.each([
    ['', 'Bool', WRITE_NOTE_EMPTY],
    ['  ', 'UInt16', WRITE_NOTE_EMPTY],
    ['', 'Float32', WRITE_NOTE_EMPTY],
    ['abc', 'Float32', WRITE_NOTE_FLOAT],
    ['12.5abc', 'Float32', WRITE_NOTE_FLOAT],
    ['Infinity', 'Float32', WRITE_NOTE_FLOAT],
    ['NaN', 'Float32', WRITE_NOTE_FLOAT],
    ['1e39', 'Float32', WRITE_NOTE_FLOAT],
    ['70000', 'UInt16', WRITE_NOTE_WORD],
    ['-32769', 'Int16', WRITE_NOTE_WORD],
    ['1.5', 'Int16', WRITE_NOTE_WORD],
    ['12abc', 'UInt16', WRITE_NOTE_WORD],
    ['0x10', 'UInt16', WRITE_NOTE_WORD],
  ] as const)('refuses %j as %s', (text, type, note) => {
    expect(planWrite(text, type, 'ABCD')).toMatchObject({ kind: 'invalid', note });
  });

  it.each<[ByteOrder, [number, number]]>([
    ['ABCD', [0x4148, 0x0000]],
    ['CDAB', [0x0000, 0x4148]],
    ['BADC', [0x4841, 0x0000]],
    ['DCBA', [0x0000, 0x4841]],
  ])('writes 12.5 under %s as words that decode back', (order, words) => {
    expect(float32Words(12.5, order)).toEqual(words);
    expect(decodeFloat32(words[0], words[1], order)).toBe(12.5);
    expect(planWrite('12.5', 'Float32', order)).toEqual({ kind: 'float', words, raw: '41480000', code: 'FC16' });
  });

  it('numbers coils from 1 and registers from 40001', () => {
    expect(writeDataModelNumber(0, 'Int16')).toBe(40001);
    expect(writeDataModelNumber(0, 'Float32')).toBe(40001);
    expect(writeDataModelNumber(5, 'Bool')).toBe(6);
  });
});

describe('template hand-off', () => {
  const tpl = (addresses: number[], extra: Record<string, unknown> = {}) =>
    JSON.stringify({
      manufacturer: 'Eastron',
      model: 'SDM630',
      registers: addresses.map((address, i) => ({ address, function_code: i === 0 ? 4 : 3, label: `r${i}` })),
      ...extra,
    });

  it.each([
    ['addresses 0 to 74', [10, 0, 74], { startText: '0', countText: '76' }],
    ['addresses 0 to 200', [0, 200], { startText: '0', countText: '125' }],
    ['a single register', [30], { startText: '30', countText: '2' }],
  ])('presets the read for %s', (_n, addrs, want) => {
    expect(presetFromTemplate(tpl(addrs))).toEqual({
      functionCode: 4,
      pollInterval: 1000,
      banner: `Eastron SDM630 \u2014 ${addrs.length} registers geladen`,
      ...want,
    });
  });

  it.each([
    ['no registers', JSON.stringify({ manufacturer: 'x', model: 'y', registers: [] })],
    ['broken JSON', '{"registers": ['],
    ['a bare number', '7'],
    ['registers that are no list', JSON.stringify({ registers: 'abc' })],
  ])('ignores %s', (_n, text) => expect(presetFromTemplate(text)).toBeNull());

  it('removes the key once read, also when its text is broken', () => {
    const store = new Map<string, string>([[TEMPLATE_KEY, '{broken']]);
    const storage = {
      getItem: (k: string) => store.get(k) ?? null,
      removeItem: (k: string) => void store.delete(k),
    };
    expect(takeHandOff(storage)).toBeNull();
    expect(store.has(TEMPLATE_KEY)).toBe(false);
    store.set(TEMPLATE_KEY, tpl([0, 1]));
    expect(takeHandOff(storage)?.countText).toBe('3');
    expect(takeHandOff(storage)).toBeNull();
  });
});
