import { describe, expect, it } from 'vitest';
import {
  discoveryCommand,
  emptyHint,
  exceptionText,
  furtherProgress,
  INITIAL_DISCOVER_FORM,
  progressText,
  remainingTimeText,
  rtuConnectArgs,
  subnetRange,
} from '../../src/scan/discoverLogic';

describe('the proposed /24', () => {
  it.each([
    ['192.168.1.77', { start: '192.168.1.1', end: '192.168.1.254' }],
    ['10.0.5.23', { start: '10.0.5.1', end: '10.0.5.254' }],
    ['192.168.1', null],
    ['1.2.3.4.5', null],
    ['', null],
  ])('%j gives %j', (own, want) => expect(subnetRange(own)).toEqual(want));
});

describe('remaining time', () => {
  const p = (scanned: number, total: number) => ({ scanned, total, percent: (scanned / total) * 100 });
  it.each([
    ['no progress', null, 0, 1000, ''],
    ['no start time', p(1, 10), null, 1000, ''],
    ['nothing scanned yet', p(0, 10), 0, 1000, ''],
    ['under a second', p(9, 10), 0, 4500, '< 1s'],
    ['one second', p(9, 10), 0, 9000, '~1s'],
    ['done', p(10, 10), 0, 5000, '< 1s'],
    ['no time elapsed', p(5, 10), 0, 0, '< 1s'],
    ['seconds', p(5, 10), 0, 5000, '~5s'],
    ['seconds, rounded up', p(10, 254), 0, 1000, '~25s'],
    ['just under a minute', p(1, 60), 0, 1000, '~59s'],
    ['a minute', p(1, 61), 0, 1000, '~1m'],
    ['minutes, rounded up', p(10, 254), 0, 10_000, '~5m'],
  ])('%s', (_name, progress, startedAt, now, want) => expect(remainingTimeText(progress, startedAt, now)).toBe(want));
});

describe('exception texts', () => {
  it.each([
    [1, '01: Illegal Function'],
    [2, '02: Illegal Data Address'],
    [3, '03: Illegal Data Value'],
    [6, '06: Unknown'],
    [11, '11: Unknown'],
  ])('code %d reads %j', (code, want) => expect(exceptionText(code)).toBe(want));
});

describe('progress and empty hints', () => {
  it('should name what was scanned per mode', () => {
    expect(progressText('tcp', { scanned: 3, total: 254, percent: 1.2 })).toBe('3/254 IP-adressen gescand');
    expect(progressText('rtu', { scanned: 247, total: 247, percent: 100 })).toBe('247/247 slave IDs gescand');
  });

  it.each([
    [null, 'Klik "Start Scan" om Modbus apparaten te zoeken'],
    [{ scanned: 254, total: 254, percent: 100 }, 'Geen apparaten gevonden'],
    [{ scanned: 20, total: 254, percent: 7.9 }, null],
    [{ scanned: 1, total: 1, percent: null }, null],
  ])('progress %j hints %j', (progress, want) => expect(emptyHint(progress)).toBe(want));

  it('should never step back when a report that counted less arrives last', () => {
    const three = { scanned: 3, total: 4, percent: 75 };
    const four = { scanned: 4, total: 4, percent: 100 };
    expect(furtherProgress(null, three)).toBe(three);
    expect(furtherProgress(three, four)).toBe(four);
    expect(furtherProgress(four, three)).toBe(four);
  });
});

describe('commands of a start', () => {
  it('should send the TCP texts as typed and the numbers converted', () => {
    const f = { ...INITIAL_DISCOVER_FORM, ipStart: '127.0.0.1', ipEnd: ' 127.0.0.9', portText: '', tcpTimeout: 'abc' };
    const { command, args } = discoveryCommand('tcp', f);
    expect(command).toBe('scan_tcp_network');
    expect(args).toEqual({ ipRangeStart: '127.0.0.1', ipRangeEnd: ' 127.0.0.9', port: 0, timeoutMs: NaN });
  });

  it('should send the serial settings as chosen', () => {
    const f = { ...INITIAL_DISCOVER_FORM, portName: '/dev/ttyUSB0', parity: 'Even', stopBits: 2, idStart: '3', idEnd: ' 9 ' };
    expect(discoveryCommand('rtu', f)).toEqual({
      command: 'scan_rtu_slaves',
      args: { portName: '/dev/ttyUSB0', baudRate: 9600, parity: 'Even', stopBits: 2, startId: 3, endId: 9, timeoutMs: 500 },
    });
  });

  it('should connect a found slave with the form settings, and not without a port', () => {
    const f = { portName: '/dev/ttyS1', baudRate: 19200, parity: 'Odd', stopBits: 2 };
    expect(rtuConnectArgs(f, 4)).toEqual(['/dev/ttyS1', 19200, 8, 'Odd', 2, 4]);
    expect(rtuConnectArgs({ portName: '/dev/ttyS1', baudRate: 0, parity: '', stopBits: 0 }, 4)).toEqual(['/dev/ttyS1', 9600, 8, 'None', 1, 4]);
    expect(rtuConnectArgs({ ...f, portName: '' }, 4)).toBeNull();
  });
});
