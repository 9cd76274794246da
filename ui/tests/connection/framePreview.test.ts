import { describe, expect, it } from 'vitest';
import { crc16Modbus, joinFrameParts, requestFrameParts, responseFrameParts, toHex } from '../../src/connection/framePreview';

const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));

describe('frame helpers', () => {
  it('computes the CRC-16/MODBUS check value', () => {
    expect(crc16Modbus(ascii('123456789'))).toBe(0x4b37);
  });

  it.each([
    [10, undefined, '0A'],
    [0x1ff, undefined, '1FF'],
    [255, 4, '00FF'],
  ])('toHex(%i, %s) is %s', (n, w, want) => expect(toHex(n, w)).toBe(want));
});

describe('read previews', () => {
  it.each([
    ['RTU read of 10 holding registers', [1, 3, 0, 10, true], '01 03 00 00 00 0A C5 CD'],
    ['TCP read of 10 holding registers', [1, 3, 0, 10, false], '01 03 00 00 00 0A'],
    ['serial input registers at 100', [17, 4, 100, 2, true], '11 04 00 64 00 02 32 84'],
  ] as const)('request: %s', (_n, [id, fc, start, count, serial], want) => {
    expect(joinFrameParts(requestFrameParts(id, fc, start, count, serial))).toBe(want);
  });

  it.each([
    ['RTU answer [1, 256]', [1, 3, [1, 256], true], '01 03 04 00 01 01 00 AA 63'],
    ['TCP answer [1, 256]', [1, 3, [1, 256], false], '01 03 04 00 01 01 00'],
    ['coils as two bytes each', [1, 1, [1, 0], false], '01 01 04 00 01 00 00'],
  ] as const)('answer: %s', (_n, [id, fc, values, serial], want) => {
    expect(joinFrameParts(responseFrameParts(id, fc, [...values], serial))).toBe(want);
  });

  it('colours the parts id, function code, data and CRC', () => {
    expect(requestFrameParts(1, 3, 0, 10, true).map((p) => p.color)).toEqual([
      '#3B82F6',
      '#22C55E',
      '#FAFAFA',
      '#FB923C',
    ]);
    expect(responseFrameParts(1, 3, [1], true).map((p) => p.color)).toEqual([
      '#3B82F6',
      '#22C55E',
      '#FAFAFA',
      '#FAFAFA',
      '#FB923C',
    ]);
  });
});
