import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
vi.mock('../../src/bridge', () => ({ invoke: (...a: unknown[]) => invoke(...a) }));

const { useConnectionStore, INITIAL_CONNECTION_STATE } = await import('../../src/connection/store');

const ID = '0123abcd-0000-4000-8000-000000000000';
// What the back end lists once the link with ID is open.
const LISTED = [{ id: ID, conn_type: 'tcp', details: '127.0.0.1:502', slave_id: 1 }];

function reset() {
  useConnectionStore.setState({ ...INITIAL_CONNECTION_STATE, consoleEntries: [], nextEntryId: 1, connections: [] });
}

/** Console lines oldest first, as [direction, message, description?]. */
function lines() {
  return [...useConnectionStore.getState().consoleEntries]
    .reverse()
    .map((e) => (e.description ? [e.direction, e.message, e.description] : [e.direction, e.message]));
}

beforeEach(() => {
  invoke.mockReset();
  reset();
});

function answer(table: Record<string, unknown>) {
  invoke.mockImplementation(async (cmd: string) => {
    const v = table[cmd];
    if (v instanceof Error) throw v.message;
    return v;
  });
}

describe('connect actions', () => {
  it('opens a TCP link, writes both lines and refreshes the list', async () => {
    const links = [{ id: ID, conn_type: 'tcp', details: '127.0.0.1:502', slave_id: 1, status: 'connected' }];
    answer({ connect_tcp: ID, list_connections: links });
    await useConnectionStore.getState().connectTcp('127.0.0.1', 502, 1);
    const s = useConnectionStore.getState();
    expect(invoke).toHaveBeenCalledWith('connect_tcp', { ip: '127.0.0.1', port: 502, slaveId: 1 });
    expect(s).toMatchObject({ status: 'connected', connectionType: 'tcp', connectionId: ID, ip: '127.0.0.1' });
    expect(s.connections).toEqual(links);
    expect(lines()).toEqual([
      ['INFO', 'Connecting to 127.0.0.1:502 (Slave ID: 1)...'],
      ['INFO', 'Connected to 127.0.0.1:502 [0123abcd]'],
    ]);
  });

  it.each([
    ['Even', 'E'],
    ['Odd', 'O'],
    ['None', 'N'],
    ['even', 'E'],
    ['Mark', 'N'],
  ])('names an RTU link with parity %s by the letter %s', async (parity, letter) => {
    answer({ connect_rtu: ID, list_connections: [] });
    await useConnectionStore.getState().connectRtu('/dev/ttyS9', 19200, 8, parity, 2, 1);
    expect(lines()[0]).toEqual(['INFO', `Connecting RTU /dev/ttyS9 @ 19200-8${letter}2 (Slave ID: 1)...`]);
  });

  it('sends every key of an ASCII connect and marks the link text', async () => {
    answer({ connect_ascii: ID, list_connections: LISTED });
    await useConnectionStore.getState().connectAscii('/dev/ttyS9', 9600, 7, 'Even', 1, 3);
    expect(invoke).toHaveBeenCalledWith('connect_ascii', {
      portName: '/dev/ttyS9',
      baudRate: 9600,
      dataBits: 7,
      parity: 'Even',
      stopBits: 1,
      slaveId: 3,
    });
    expect(lines()[1]).toEqual(['INFO', 'Connected ASCII /dev/ttyS9 @ 9600-8E1 (ASCII) [0123abcd]']);
    expect(useConnectionStore.getState().connectionType).toBe('ascii');
  });

  it('keeps the current TCP link when a serial connect fails, and does not reject', async () => {
    answer({ connect_tcp: ID, list_connections: LISTED });
    await useConnectionStore.getState().connectTcp('127.0.0.1', 502, 1);
    answer({ connect_rtu: new Error('Failed to open serial port: No such file or directory') });
    await expect(useConnectionStore.getState().connectRtu('/dev/none', 9600, 8, 'None', 1, 1)).resolves.toBeUndefined();
    const s = useConnectionStore.getState();
    expect(s).toMatchObject({ status: 'error', connectionType: 'tcp', connectionId: ID });
    expect(s.error).toBe('Failed to open serial port: No such file or directory');
    expect(lines().at(-1)).toEqual(['ERROR', 'Failed to open serial port: No such file or directory']);
  });
});

describe('disconnect actions', () => {
  it.each([
    ['tcp', { connectionType: 'tcp', ip: '192.168.1.10', port: 502 }, 'Disconnected from 192.168.1.10:502'],
    ['rtu', { connectionType: 'rtu', portName: '/dev/ttyUSB0' }, 'Disconnected from RTU /dev/ttyUSB0'],
    ['ascii', { connectionType: 'ascii', portName: '/dev/ttyUSB1' }, 'Disconnected from ASCII /dev/ttyUSB1'],
  ] as const)('names the closed %s link and resets the link fields', async (_k, fields, text) => {
    useConnectionStore.setState({ ...fields, status: 'connected', connectionId: ID, connections: [] });
    answer({ disconnect: new Error('Connection not found'), list_connections: [] });
    await useConnectionStore.getState().disconnectAll();
    expect(invoke).toHaveBeenCalledWith('disconnect', { connectionId: ID });
    expect(lines()).toEqual([['INFO', text]]);
    expect(useConnectionStore.getState()).toMatchObject(INITIAL_CONNECTION_STATE);
  });

  it('resets by id only when the id is the current link', async () => {
    useConnectionStore.setState({ status: 'connected', connectionType: 'tcp', connectionId: ID });
    answer({ disconnect: null, list_connections: [{ id: ID, conn_type: 'tcp', details: 'x', slave_id: 1 }] });
    await useConnectionStore.getState().disconnectById('other');
    answer({ disconnect: null, list_connections: [] });
    expect(useConnectionStore.getState().status).toBe('connected');
    await useConnectionStore.getState().disconnectById(ID);
    expect(useConnectionStore.getState().status).toBe('disconnected');
    expect(lines()).toEqual([]);
  });

  const link = { id: ID, conn_type: 'tcp', details: '127.0.0.1:502', slave_id: 7 };

  it('resets the link fields when a refreshed list no longer holds the current link', async () => {
    answer({ connect_tcp: ID, list_connections: [link] });
    await useConnectionStore.getState().connectTcp('127.0.0.1', 502, 7);
    const other = { ...link, id: 'other' };
    answer({ list_connections: [other] });
    await useConnectionStore.getState().refreshConnections();
    const s = useConnectionStore.getState();
    expect(s).toMatchObject(INITIAL_CONNECTION_STATE);
    expect(s.connections).toEqual([other]);
    expect(lines()).toHaveLength(2);
  });

  it('keeps the link when the list that lacks it was asked before the connect', async () => {
    const lists: Array<(v: unknown) => void> = [];
    invoke.mockImplementation((cmd: string) =>
      cmd === 'connect_tcp' ? Promise.resolve(ID) : new Promise((r) => lists.push(r)),
    );
    const before = useConnectionStore.getState().refreshConnections();
    const connect = useConnectionStore.getState().connectTcp('127.0.0.1', 502, 7);
    await vi.waitFor(() => expect(useConnectionStore.getState().status).toBe('connected'));
    await vi.waitFor(() => expect(lists).toHaveLength(2));
    lists[0]([]);
    await before;
    expect(useConnectionStore.getState()).toMatchObject({ status: 'connected', connectionId: ID });
    lists[1]([link]);
    await connect;
    expect(useConnectionStore.getState().connections).toEqual([link]);
  });
});

describe('reads and writes', () => {
  it('writes the RTU request and answer previews with their descriptions', async () => {
    useConnectionStore.setState({ status: 'connected', connectionType: 'rtu', slaveId: 1 });
    answer({ read_registers: [1, 256] });
    await expect(useConnectionStore.getState().readRegisters(3, 0, 10)).resolves.toEqual([1, 256]);
    expect(invoke).toHaveBeenCalledWith('read_registers', {
      functionCode: 3,
      startAddress: 0,
      count: 10,
      connectionId: null,
    });
    expect(lines()).toEqual([
      ['TX', '01 03 00 00 00 0A C5 CD', 'Read 10 Holding Registers from address 0'],
      ['RX', '01 03 04 00 01 01 00 AA 63', '2 registers received'],
    ]);
  });

  it.each([
    [undefined, null],
    ['', null],
    [ID, ID],
  ])('sends the connection id %s as %s', async (given, sent) => {
    answer({ read_registers: [] });
    await useConnectionStore.getState().readRegisters(5, 1, 1, given);
    expect(invoke.mock.calls[0][1]).toMatchObject({ connectionId: sent });
    expect(lines()[0][2]).toBe('Read 1 FC5 from address 1');
  });

  it('logs a failed read and rejects with the same text', async () => {
    answer({ read_registers: new Error('Modbus exception: IllegalDataAddress') });
    await expect(useConnectionStore.getState().readRegisters(3, 0, 1)).rejects.toBe(
      'Modbus exception: IllegalDataAddress',
    );
    expect(lines().at(-1)).toEqual(['ERROR', 'Modbus exception: IllegalDataAddress']);
    expect(useConnectionStore.getState().status).toBe('disconnected');
  });

  it('writes the texts of the three writes', async () => {
    answer({ write_single_register: null, write_single_coil: null, write_multiple_registers: null });
    const s = useConnectionStore.getState();
    await s.writeRegister(100, 65535);
    await s.writeRegister(100, 0);
    await s.writeCoil(3, false);
    await s.writeMultipleRegisters(10, [0, 0x4148]);
    expect(lines()).toEqual([
      ['TX', 'FC06 Write Register @100 = 65535 (0xFFFF)'],
      ['INFO', 'Write OK: register 100 = 65535'],
      ['TX', 'FC06 Write Register @100 = 0 (0x0000)'],
      ['INFO', 'Write OK: register 100 = 0'],
      ['TX', 'FC05 Write Coil @3 = false'],
      ['INFO', 'Write OK: coil 3 = false'],
      ['TX', 'FC16 Write 2 registers @10'],
      ['INFO', 'Write OK: 2 registers from 10'],
    ]);
    expect(invoke).toHaveBeenCalledWith('write_multiple_registers', { address: 10, values: [0, 0x4148], connectionId: null });
  });

  it('rejects a failed write after logging it', async () => {
    answer({ write_single_coil: new Error('Write coil failed: broken pipe') });
    await expect(useConnectionStore.getState().writeCoil(1, true)).rejects.toBe('Write coil failed: broken pipe');
    expect(lines()).toEqual([
      ['TX', 'FC05 Write Coil @1 = true'],
      ['ERROR', 'Write coil failed: broken pipe'],
    ]);
  });
});

describe('console log', () => {
  it('keeps the newest 500 entries and counts ids on until cleared', () => {
    const s = useConnectionStore.getState();
    for (let i = 0; i < 501; i++) s.addConsoleEntry('INFO', `line ${i + 1}`);
    const entries = useConnectionStore.getState().consoleEntries;
    expect(entries).toHaveLength(500);
    expect(entries[0]).toMatchObject({ id: 501, message: 'line 501' });
    expect(entries.at(-1)).toMatchObject({ id: 2, message: 'line 2' });
    expect(entries[0].timestamp).toMatch(/^\d{2}:\d{2}:\d{2}\.\d{3}$/);
    s.clearConsole();
    s.addConsoleEntry('INFO', 'again');
    expect(useConnectionStore.getState().consoleEntries).toMatchObject([{ id: 1, message: 'again' }]);
  });

  it('leaves description and parts off entries that have none', () => {
    useConnectionStore.getState().addConsoleEntry('INFO', 'x');
    expect(Object.keys(useConnectionStore.getState().consoleEntries[0]).sort()).toEqual([
      'direction',
      'id',
      'message',
      'timestamp',
    ]);
  });
});
