import { describe, expect, it } from 'vitest';
import {
  applyProfile,
  INITIAL_FORM,
  profileSubline,
  quickTestRows,
  saveRecord,
  statusText,
  suggestedIp,
  type ConnectionProfile,
} from '../../src/connection/connectLogic';
import { INITIAL_CONNECTION_STATE } from '../../src/connection/store';

const profile = (p: Partial<ConnectionProfile>): ConnectionProfile => ({
  id: 'p1',
  name: 'n',
  conn_type: 'tcp',
  slave_id: 1,
  ...p,
});

describe('loading a profile into the form', () => {
  it.each([
    [
      'a tcp profile',
      profile({ tcp_ip: '10.0.0.9', tcp_port: 1502, slave_id: 4 }),
      { mode: 'tcp', ipText: '10.0.0.9', portText: '1502', slaveText: '4' },
    ],
    ['a tcp profile without port keeps the port text', profile({ tcp_ip: '10.0.0.9', tcp_port: null }), { portText: '502' }],
    [
      'an ascii profile',
      profile({ conn_type: 'ascii', rtu_port: '/dev/ttyS3', rtu_baud: 19200, rtu_parity: 'Even', rtu_stop_bits: 2 }),
      { mode: 'ascii', portName: '/dev/ttyS3', baudRate: 19200, parity: 'Even', stopBits: 2, ipText: '192.168.68.200' },
    ],
    ['any other type as rtu', profile({ conn_type: 'serial', rtu_port: '/dev/x' }), { mode: 'rtu', portName: '/dev/x' }],
    ['stop bits 0 leave the stop bits', profile({ conn_type: 'rtu', rtu_stop_bits: 0, rtu_baud: 0 }), { stopBits: 1, baudRate: 9600 }],
    ['unit id 0 is taken', profile({ slave_id: 0 }), { slaveText: '0' }],
  ])('%s', (_n, p, want) => expect(applyProfile(INITIAL_FORM, p)).toMatchObject(want));
});

describe('the save record', () => {
  it('sends a tcp form with every key in order and the serial keys null', () => {
    const rec = saveRecord('  Meter  ', INITIAL_FORM);
    expect(Object.keys(rec)).toEqual([
      'id',
      'name',
      'conn_type',
      'tcp_ip',
      'tcp_port',
      'rtu_port',
      'rtu_baud',
      'rtu_parity',
      'rtu_stop_bits',
      'slave_id',
      'registers',
    ]);
    expect(rec).toEqual({
      id: null,
      name: 'Meter',
      conn_type: 'tcp',
      tcp_ip: '192.168.68.200',
      tcp_port: 502,
      rtu_port: null,
      rtu_baud: null,
      rtu_parity: null,
      rtu_stop_bits: null,
      slave_id: 1,
      registers: [],
    });
  });

  it.each([
    ['an empty unit id', { slaveText: '' }, { slave_id: 0 }],
    ['a unit id that is no number', { slaveText: 'x' }, { slave_id: Number.NaN }],
    ['a port that is no number', { portText: 'abc' }, { tcp_port: Number.NaN }],
    [
      'a serial form',
      { mode: 'rtu' as const, portName: '/dev/ttyS1', baudRate: 4800, parity: 'Odd', stopBits: 2 },
      { tcp_ip: null, tcp_port: null, rtu_port: '/dev/ttyS1', rtu_baud: 4800, rtu_parity: 'Odd', rtu_stop_bits: 2 },
    ],
  ])('%s', (_n, form, want) => expect(saveRecord('x', { ...INITIAL_FORM, ...form })).toMatchObject(want));
});

describe('texts of the tab', () => {
  it.each([
    ['10.0.0.5', '10.0.0.200'],
    ['192.168.1.37', '192.168.1.200'],
    ['fe80::1', null],
    ['1.2.3', null],
  ])('own address %s suggests %s', (own, want) => expect(suggestedIp(own)).toBe(want));

  const base = { ...INITIAL_CONNECTION_STATE };
  it.each([
    ['not connected', { ...base, status: 'error' as const }, 'Niet verbonden'],
    ['tcp', { ...base, status: 'connected' as const, connectionType: 'tcp' as const, ip: '127.0.0.1', port: 5020 }, 'Verbonden met 127.0.0.1:5020'],
    [
      'rtu',
      { ...base, status: 'connected' as const, connectionType: 'rtu' as const, portName: '/dev/ttyS1', baudRate: 19200, parity: 'Even', stopBits: 2 },
      'RTU via /dev/ttyS1 @ 19200-8E2 (Slave ID: 1)',
    ],
    [
      'ascii',
      { ...base, status: 'connected' as const, connectionType: 'ascii' as const, portName: '/dev/ttyS1', baudRate: 19200, parity: 'Even', stopBits: 2 },
      'ASCII via /dev/ttyS1 @ 19200-8E2 (Slave ID: 1)',
    ],
  ])('status line when %s', (_n, s, want) => expect(statusText(s)).toBe(want));

  it('writes profile rows and quick-test rows', () => {
    expect(profileSubline(profile({ tcp_ip: '10.0.0.1', tcp_port: 502, slave_id: 3 }))).toBe('10.0.0.1:502  ID:3');
    expect(profileSubline(profile({ conn_type: 'ascii', rtu_port: '/dev/x', rtu_baud: 9600 }))).toBe('/dev/x @ 9600  ID:1');
    expect(quickTestRows([0, 65535])).toEqual([
      { address: '00000', hex: '0x0000', decimal: '0' },
      { address: '00001', hex: '0xFFFF', decimal: '65535' },
    ]);
  });
});
