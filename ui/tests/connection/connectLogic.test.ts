import { describe, expect, it } from 'vitest';
import {
  applyProfile,
  fieldNotes,
  formFromLink,
  INITIAL_FORM,
  NOTE_BAUD,
  NOTE_PORT,
  NOTE_SLAVE,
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

describe('the form of the connected link', () => {
  const link = { ...INITIAL_CONNECTION_STATE, status: 'connected' as const };
  it.each([
    [
      'a tcp link',
      { ...link, connectionType: 'tcp' as const, ip: '127.0.0.40', port: 15020, slaveId: 0 },
      { ...INITIAL_FORM, ipText: '127.0.0.40', portText: '15020', slaveText: '0' },
    ],
    [
      'an ascii link keeps the tcp texts',
      { ...link, connectionType: 'ascii' as const, portName: '/dev/ttyS1', baudRate: 19200, parity: 'Even', stopBits: 2, slaveId: 5 },
      { ...INITIAL_FORM, mode: 'ascii', portName: '/dev/ttyS1', baudRate: 19200, parity: 'Even', stopBits: 2, slaveText: '5' },
    ],
    ['no link leaves the form', { ...link, connectionType: null, ip: '10.1.1.1' }, INITIAL_FORM],
  ])('%s', (_n, l, want) => expect(formFromLink(INITIAL_FORM, l)).toEqual(want));
});

describe('the checks before a connect is sent', () => {
  const tcp = (portText: string, slaveText = '1') => ({ ...INITIAL_FORM, portText, slaveText });
  const serial = (baudRate: number, slaveText = '1') => ({ ...INITIAL_FORM, mode: 'rtu' as const, baudRate, slaveText });
  it.each([
    ['the default form', tcp('502'), {}],
    ['the port range ends', tcp(' 1 ', '255'), {}],
    ['an empty unit id (0)', tcp('502', ''), {}],
    ['port 0 (an empty text)', tcp(''), { port: NOTE_PORT }],
    ['port 70000', tcp('70000'), { port: NOTE_PORT }],
    ['a port that is no number', tcp('abc'), { port: NOTE_PORT }],
    ['a port with a fraction', tcp('502.5'), { port: NOTE_PORT }],
    ['unit id 300', tcp('502', '300'), { slave: NOTE_SLAVE }],
    ['a negative unit id and a bad port', tcp('-1', '-1'), { port: NOTE_PORT, slave: NOTE_SLAVE }],
    ['a serial form ignores the port text', { ...serial(9600), portText: 'abc' }, {}],
    ['baud rate 0', serial(0), { baud: NOTE_BAUD }],
    ['a baud rate with a fraction', serial(9600.5), { baud: NOTE_BAUD }],
    ['a bad unit id on a serial form', serial(9600, 'x'), { slave: NOTE_SLAVE }],
  ])('%s', (_n, form, want) => expect(fieldNotes(form)).toEqual(want));
});
