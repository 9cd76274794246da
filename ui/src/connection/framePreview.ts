// Console previews of read frames: the PDU with its unit id, and the CRC
// for serial links. Coil answers are shown as one register per value.
import type { FramePart } from '../frame/consoleTypes';

export const ID_COLOR = '#3B82F6';
export const FC_COLOR = '#22C55E';
export const DATA_COLOR = '#FAFAFA';
export const CRC_COLOR = '#FB923C';

export function toHex(n: number, width = 2): string {
  return n.toString(16).toUpperCase().padStart(width, '0');
}

/** CRC-16/MODBUS: init FFFF, reflected polynomial A001, no final XOR. */
export function crc16Modbus(bytes: readonly number[]): number {
  let crc = 0xffff;
  for (const byte of bytes) {
    crc ^= byte & 0xff;
    for (let i = 0; i < 8; i++) {
      const lsb = crc & 1;
      crc >>= 1;
      if (lsb) crc ^= 0xa001;
    }
  }
  return crc;
}

function bytesText(bytes: readonly number[]): string {
  return bytes.map((b) => toHex(b & 0xff)).join(' ');
}

function crcPart(bytes: readonly number[]): FramePart {
  const crc = crc16Modbus(bytes);
  return { text: `${toHex(crc & 0xff)} ${toHex((crc >> 8) & 0xff)}`, color: CRC_COLOR };
}

export function requestFrameParts(
  slaveId: number,
  functionCode: number,
  start: number,
  count: number,
  serial: boolean,
): FramePart[] {
  const data = [(start >> 8) & 0xff, start & 0xff, (count >> 8) & 0xff, count & 0xff];
  const parts: FramePart[] = [
    { text: toHex(slaveId & 0xff), color: ID_COLOR },
    { text: toHex(functionCode & 0xff), color: FC_COLOR },
    { text: bytesText(data), color: DATA_COLOR },
  ];
  if (serial) parts.push(crcPart([slaveId & 0xff, functionCode & 0xff, ...data]));
  return parts;
}

export function responseFrameParts(
  slaveId: number,
  functionCode: number,
  values: readonly number[],
  serial: boolean,
): FramePart[] {
  const byteCount = (values.length * 2) & 0xff;
  const valueBytes = values.flatMap((v) => [(v >> 8) & 0xff, v & 0xff]);
  const parts: FramePart[] = [
    { text: toHex(slaveId & 0xff), color: ID_COLOR },
    { text: toHex(functionCode & 0xff), color: FC_COLOR },
    { text: toHex(byteCount), color: DATA_COLOR },
  ];
  if (valueBytes.length > 0) parts.push({ text: bytesText(valueBytes), color: DATA_COLOR });
  if (serial) parts.push(crcPart([slaveId & 0xff, functionCode & 0xff, byteCount, ...valueBytes]));
  return parts;
}

export function joinFrameParts(parts: readonly FramePart[]): string {
  return parts.map((p) => p.text).join(' ');
}
