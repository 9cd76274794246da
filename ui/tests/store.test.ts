import { beforeEach, describe, expect, it } from 'vitest';
import { flush, installFakeBridge } from './fakeBridge';

const g = globalThis as unknown as { window: { __plovarin?: unknown } };
g.window = {};
const bridge = installFakeBridge(g.window);
const { useConnectionStore, INITIAL_CONNECTION_STATE } = await import('../src/connection/store');

beforeEach(() => {
  bridge.calls.length = 0;
  useConnectionStore.setState({ ...INITIAL_CONNECTION_STATE, consoleEntries: [], nextEntryId: 1, connections: [] });
});

describe('console lines of the store', () => {
  it('keeps the newest 500 and numbers on until a clear starts again at 1', () => {
    const { addConsoleEntry, clearConsole } = useConnectionStore.getState();
    for (let i = 1; i <= 501; i++) addConsoleEntry('INFO', `line ${i}`);
    const s = useConnectionStore.getState();
    expect(s.consoleEntries).toHaveLength(500);
    expect(s.consoleEntries[0]).toMatchObject({ id: 501, message: 'line 501' });
    expect(s.consoleEntries[499].id).toBe(2);
    expect(s.consoleEntries[0].timestamp).toMatch(/^\d\d:\d\d:\d\d\.\d{3}$/);
    expect('description' in s.consoleEntries[0]).toBe(false);
    clearConsole();
    addConsoleEntry('TX', 'x');
    expect(useConnectionStore.getState().consoleEntries.map((e) => e.id)).toEqual([1]);
  });
});

describe('refreshConnections', () => {
  it('drops an answer that arrives after a newer one was applied, and keeps the list on failure', async () => {
    const { refreshConnections } = useConnectionStore.getState();
    const first = refreshConnections();
    const second = refreshConnections();
    const [a, b] = bridge.of('list_connections');
    b.resolve([{ id: 'new', conn_type: 'tcp', details: '127.0.0.1:502', slave_id: 1 }]);
    await second;
    a.resolve([]);
    await first;
    expect(useConnectionStore.getState().connections.map((c) => c.id)).toEqual(['new']);
    const third = refreshConnections();
    bridge.of('list_connections')[2].reject('boom');
    await third;
    expect(useConnectionStore.getState().connections.map((c) => c.id)).toEqual(['new']);
  });
});

describe('connect actions', () => {
  it('writes the serial link text and the short id, then refreshes', async () => {
    const done = useConnectionStore.getState().connectAscii('/dev/pts/4', 19200, 8, 'Even', 2, 7);
    const call = bridge.of('connect_ascii')[0];
    expect(call.args).toEqual({ portName: '/dev/pts/4', baudRate: 19200, dataBits: 8, parity: 'Even', stopBits: 2, slaveId: 7 });
    expect(useConnectionStore.getState().status).toBe('connecting');
    call.resolve('0123456789abcdef');
    await flush();
    bridge.of('list_connections')[0].resolve([
      { id: '0123456789abcdef', conn_type: 'ascii', details: '/dev/pts/4 @ 19200-8E2 (ASCII)', slave_id: 7 },
    ]);
    await done;
    const s = useConnectionStore.getState();
    expect(s).toMatchObject({ status: 'connected', connectionType: 'ascii', connectionId: '0123456789abcdef', slaveId: 7 });
    expect(s.consoleEntries.map((e) => e.message).reverse()).toEqual([
      'Connecting ASCII /dev/pts/4 @ 19200-8E2 (ASCII) (Slave ID: 7)...',
      'Connected ASCII /dev/pts/4 @ 19200-8E2 (ASCII) [01234567]',
    ]);
  });
  it('turns a failure into the error state and an ERROR line without rejecting', async () => {
    const done = useConnectionStore.getState().connectTcp('127.0.0.1', 1, 1);
    bridge.of('connect_tcp')[0].reject('Connection failed: refused');
    await done;
    const s = useConnectionStore.getState();
    expect(s).toMatchObject({ status: 'error', error: 'Connection failed: refused', connectionId: null });
    expect(s.consoleEntries[0]).toMatchObject({ direction: 'ERROR', message: 'Connection failed: refused' });
    expect(s.consoleEntries[1].message).toBe('Connecting to 127.0.0.1:1 (Slave ID: 1)...');
  });
});
