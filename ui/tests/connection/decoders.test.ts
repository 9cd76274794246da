import { describe, expect, it } from 'vitest';
import {
  decodeFloat32,
  decodeInt32,
  decodeUInt32,
  detectByteOrder,
  formatFloat,
  isPlausibleFloat,
  orderedBytesHex,
  toInt16,
  toUInt16,
  type ByteOrder,
} from '../../src/connection/decoders';

describe('16-bit decoders', () => {
  it.each([
    [0, 0, 0],
    [32767, 32767, 32767],
    [32768, -32768, 32768],
    [65535, -1, 65535],
    [0x12345, 0x12345 - 65536, 0x2345],
  ])('reads %i as Int16 %i and UInt16 %i', (v, i16, u16) => {
    expect(toInt16(v)).toBe(i16);
    expect(toUInt16(v)).toBe(u16);
  });
});

describe('32-bit decoders place the four bytes by order', () => {
  it.each<[number, number, ByteOrder, string, number, number]>([
    [0x1234, 0x5678, 'ABCD', '12 34 56 78', 0x12345678, 0x12345678],
    [0x1234, 0x5678, 'CDAB', '56 78 12 34', 0x56781234, 0x56781234],
    [0x1234, 0x5678, 'BADC', '34 12 78 56', 0x34127856, 0x34127856],
    [0x1234, 0x5678, 'DCBA', '78 56 34 12', 2018915346, 2018915346],
    [0x8000, 0x0000, 'ABCD', '80 00 00 00', -2147483648, 2147483648],
    [0xffff, 0xffff, 'CDAB', 'FF FF FF FF', -1, 4294967295],
  ])('%i,%i under %s', (a, b, order, hex, i32, u32) => {
    expect(orderedBytesHex(a, b, order)).toBe(hex);
    expect(decodeInt32(a, b, order)).toBe(i32);
    expect(decodeUInt32(a, b, order)).toBe(u32);
  });

  it('decodes 12.5 from 4148 0000 under ABCD and from 0000 4148 under CDAB', () => {
    expect(decodeFloat32(0x4148, 0x0000, 'ABCD')).toBe(12.5);
    expect(decodeFloat32(0x0000, 0x4148, 'CDAB')).toBe(12.5);
    expect(decodeFloat32(0x4841, 0x0000, 'BADC')).toBe(12.5);
    expect(decodeFloat32(0x0000, 0x4841, 'DCBA')).toBe(12.5);
  });
});

describe('isPlausibleFloat', () => {
  it.each([
    [12.5, true],
    [-999999999, true],
    [1e9, false],
    [-1e9, false],
    [Number.NaN, false],
    [Number.POSITIVE_INFINITY, false],
    [2.3e-41, true],
  ])('%d -> %s', (x, want) => expect(isPlausibleFloat(x)).toBe(want));
});

describe('detectByteOrder', () => {
  it.each<[string, number, number, ByteOrder]>([
    ['12.5 stored big-endian', 0x4148, 0x0000, 'ABCD'],
    ['12.5 stored word-swapped', 0x0000, 0x4148, 'CDAB'],
    ['12.5 stored byte-swapped', 0x4841, 0x0000, 'BADC'],
    ['12.5 stored little-endian', 0x0000, 0x4841, 'DCBA'],
    ['230.2 stored big-endian', 0x4366, 0x3333, 'ABCD'],
    ['two zero registers', 0x0000, 0x0000, 'ABCD'],
    // NaN under ABCD, subnormal under CDAB and DCBA: only BADC is left.
    ['a NaN pair', 0x7fc0, 0x0000, 'BADC'],
    ['the smallest plausible reading wins', 0x3f80, 0x4000, 'ABCD'],
  ])('%s', (_name, a, b, want) => expect(detectByteOrder(a, b)).toBe(want));
});

describe('formatFloat', () => {
  it.each([
    [Number.POSITIVE_INFINITY, '+Inf'],
    [Number.NEGATIVE_INFINITY, '-Inf'],
    [Number.NaN, 'NaN'],
    [0, '0.0'],
    [-0, '0.0'],
    [3.14159, '3.142'],
    [0.01, '0.010'],
    [0.0099, '9.90e-3'],
    [0.001234, '1.23e-3'],
    [-0.005, '-5.00e-3'],
    [12.5, '12.5'],
    [123.456, '123.5'],
    [-12.34, '-12.3'],
    [12345.6, '12346'],
    [999999.4, '999999'],
    [1000000, '1.00e+6'],
    [1234567, '1.23e+6'],
    [2.5, '2.500'],
    [0.0625, '0.063'],
    [-0.0625, '-0.063'],
  ])('%d -> %s', (x, want) => expect(formatFloat(x)).toBe(want));
});
