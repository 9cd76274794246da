import { describe, expect, it } from 'vitest';
import type { ConnectionInfo } from '../src/connection/store';
import { connectPlan, isProfileConnected, type ConnectionProfile } from '../src/frame/sidebarLogic';

const profile = (over: Partial<ConnectionProfile>): ConnectionProfile => ({
  id: 'p',
  name: 'P',
  conn_type: 'tcp',
  tcp_ip: null,
  tcp_port: null,
  rtu_port: null,
  rtu_baud: null,
  rtu_parity: null,
  rtu_stop_bits: null,
  slave_id: 1,
  ...over,
});
const link = (details: string, slave_id = 1, conn_type = 'tcp'): ConnectionInfo => ({
  id: details,
  conn_type,
  details,
  slave_id,
});

describe('isProfileConnected', () => {
  const cases: [string, Partial<ConnectionProfile>, ConnectionInfo[], boolean][] = [
    ['same address and unit id', { tcp_ip: '192.168.1.10' }, [link('192.168.1.10:502')], true],
    ['a prefix of the address is no match', { tcp_ip: '192.168.1.1' }, [link('192.168.1.10:502')], false],
    ['another port still matches the address', { tcp_ip: '10.0.0.5' }, [link('10.0.0.5:1502')], true],
    ['another unit id', { tcp_ip: '10.0.0.5' }, [link('10.0.0.5:502', 2)], false],
    ['no ip never matches', { tcp_ip: null }, [link('10.0.0.5:502')], false],
    ['an empty ip never matches', { tcp_ip: '' }, [link('10.0.0.5:502')], false],
    ['no links', { tcp_ip: '10.0.0.5' }, [], false],
    [
      'serial port name before " @ "',
      { conn_type: 'rtu', rtu_port: '/dev/ttyUSB0' },
      [link('/dev/ttyUSB0 @ 9600-8N1', 1, 'rtu')],
      true,
    ],
    [
      'ascii link details with suffix',
      { conn_type: 'ascii', rtu_port: '/dev/ttyUSB0' },
      [link('/dev/ttyUSB0 @ 9600-8E2 (ASCII)', 1, 'ascii')],
      true,
    ],
    [
      'a prefix of the port name is no match',
      { conn_type: 'rtu', rtu_port: '/dev/ttyUSB' },
      [link('/dev/ttyUSB0 @ 9600-8N1', 1, 'rtu')],
      false,
    ],
    ['no serial port never matches', { conn_type: 'rtu', rtu_port: null }, [link('/dev/ttyS0 @ 9600-8N1')], false],
    ['a tcp profile ignores the port of a serial profile', { tcp_ip: null, rtu_port: '10.0.0.5' }, [link('10.0.0.5:502')], false],
  ];
  it.each(cases)('%s', (_n, over, links, want) => {
    expect(isProfileConnected(profile(over), links)).toBe(want);
  });
});

describe('connectPlan', () => {
  it('opens tcp profiles with their address, port and unit id', () => {
    expect(connectPlan(profile({ tcp_ip: '127.0.0.1', tcp_port: 1502, slave_id: 3 }))).toEqual({
      kind: 'tcp',
      ip: '127.0.0.1',
      port: 1502,
      slaveId: 3,
    });
  });
  it('uses the saved parity and stop bits, and the ascii connect for ascii profiles', () => {
    expect(
      connectPlan(
        profile({ conn_type: 'ascii', rtu_port: '/dev/pts/3', rtu_baud: 19200, rtu_parity: 'Even', rtu_stop_bits: 2 }),
      ),
    ).toEqual({
      kind: 'ascii',
      portName: '/dev/pts/3',
      baudRate: 19200,
      dataBits: 8,
      parity: 'Even',
      stopBits: 2,
      slaveId: 1,
    });
  });
  it('falls back to no parity and one stop bit when they are not set', () => {
    expect(connectPlan(profile({ conn_type: 'rtu', rtu_port: '/dev/pts/3', rtu_baud: 9600, rtu_stop_bits: 0 }))).toMatchObject({
      kind: 'rtu',
      parity: 'None',
      stopBits: 1,
    });
  });
  it.each([
    ['tcp without an ip', { tcp_ip: null, tcp_port: 502 }],
    ['tcp with port 0', { tcp_ip: '127.0.0.1', tcp_port: 0 }],
    ['tcp without a port', { tcp_ip: '127.0.0.1', tcp_port: null }],
    ['serial without a port name', { conn_type: 'rtu', rtu_port: '', rtu_baud: 9600 }],
    ['serial without a baud rate', { conn_type: 'rtu', rtu_port: '/dev/ttyS0', rtu_baud: null }],
    ['an unknown type', { conn_type: 'udp', tcp_ip: '127.0.0.1', tcp_port: 502, rtu_port: 'x', rtu_baud: 9600 }],
  ] as [string, Partial<ConnectionProfile>][])('connects nothing for %s', (_n, over) => {
    expect(connectPlan(profile(over))).toEqual({ kind: 'none' });
  });
});
