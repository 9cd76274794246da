// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useConnectionStore, INITIAL_CONNECTION_STATE } from '../src/connection/store';
import { Sidebar } from '../src/frame/Sidebar';
import { flush, installFakeBridge } from './fakeBridge';

let bridge: ReturnType<typeof installFakeBridge>;

const asciiProfile = {
  id: 'p1',
  name: 'Meter <b>bold</b>',
  conn_type: 'ascii',
  tcp_ip: null,
  tcp_port: null,
  rtu_port: '/dev/pts/9',
  rtu_baud: 9600,
  rtu_parity: 'Even',
  rtu_stop_bits: 2,
  slave_id: 3,
  registers: [],
};

beforeEach(() => {
  bridge = installFakeBridge(window as unknown as { __plovarin?: unknown });
  useConnectionStore.setState({ ...INITIAL_CONNECTION_STATE, consoleEntries: [], nextEntryId: 1, connections: [] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('sidebar profiles', () => {
  it('keeps the section hidden while list_profiles fails and drops a late older answer', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    render(<Sidebar />);
    expect(screen.getByText('Geen verbindingen')).toBeTruthy();
    await act(async () => {
      bridge.of('list_profiles')[0].reject('Command not found: list_profiles');
      await flush();
    });
    expect(screen.queryByText('Profielen')).toBeNull();
    expect(screen.getByText('v0.1.0')).toBeTruthy();

    act(() => vi.advanceTimersByTime(5000));
    act(() => vi.advanceTimersByTime(5000));
    const [, older, newer] = bridge.of('list_profiles');
    expect(bridge.of('list_connections')).toHaveLength(3);
    await act(async () => {
      newer.resolve([{ ...asciiProfile, id: 'n', name: 'Nieuw' }]);
      await flush();
      older.resolve([{ ...asciiProfile, id: 'o', name: 'Oud' }]);
      await flush();
    });
    expect(screen.getByText('Profielen')).toBeTruthy();
    expect(screen.getByText('Nieuw')).toBeTruthy();
    expect(screen.queryByText('Oud')).toBeNull();
  });

  it('shows names as text and ignores a second double-click while connecting', async () => {
    render(<Sidebar />);
    await act(async () => {
      bridge.of('list_profiles')[0].resolve([asciiProfile]);
      await flush();
    });
    const row = screen.getByText('Meter <b>bold</b>');
    expect(row.querySelector('b')).toBeNull();
    await act(async () => {
      fireEvent.doubleClick(row);
      fireEvent.doubleClick(row);
      await flush();
    });
    const connects = bridge.calls.filter((c) => c.cmd.startsWith('connect_'));
    expect(connects).toHaveLength(1);
    expect(connects[0]).toMatchObject({
      cmd: 'connect_ascii',
      args: { portName: '/dev/pts/9', baudRate: 9600, dataBits: 8, parity: 'Even', stopBits: 2, slaveId: 3 },
    });
    await act(async () => {
      connects[0].reject('Failed to open serial port: busy');
      await flush();
    });
    // After the failed connect the sidebar refreshes the links once more, and may connect again.
    expect(bridge.of('list_connections').length).toBeGreaterThanOrEqual(2);
    await act(async () => {
      fireEvent.doubleClick(row);
      await flush();
    });
    expect(bridge.calls.filter((c) => c.cmd.startsWith('connect_'))).toHaveLength(2);
  });
});
