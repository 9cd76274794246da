// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { INITIAL_CONNECTION_STATE, useConnectionStore } from '../../src/connection/store';
import { LoggerTab } from '../../src/logger/LoggerTab';
import { SessionView } from '../../src/logger/SessionView';
import type { LogEntry, LogSession } from '../../src/logger/loggerLogic';
import { flush, installFakeBridge } from '../fakeBridge';

let bridge: ReturnType<typeof installFakeBridge>;
const handlers = new Map<number, (r: unknown) => void>();

const LINK = { id: 'c1', conn_type: 'tcp', details: '127.0.0.1:1502', slave_id: 1, status: 'connected' };
const session = (id: string, name: string): LogSession => ({
  id,
  name,
  start_time: 1_700_000_000_000,
  end_time: 1_700_000_060_000,
  record_count: 3,
  connection_info: 'TCP 127.0.0.1:1502',
});
const entry = (label: string, value: number, ts: number): LogEntry => ({
  timestamp: ts,
  address: 0,
  fc: 4,
  raw_value: 1,
  interpreted_value: value,
  label,
});

function emit(payload: Record<string, unknown>) {
  for (const h of handlers.values()) h({ event: 'log_data_point', payload, id: 1 });
}

async function answer(cmd: string, value: unknown, index = -1) {
  const calls = bridge.of(cmd);
  await act(async () => {
    calls.at(index)!.resolve(value);
    await flush();
  });
}

async function open(sessions: LogSession[] = []) {
  render(<LoggerTab />);
  await answer('list_connections', [LINK]);
  await answer('list_log_sessions', sessions);
  await answer('plugin:event|listen', 7);
}

beforeEach(() => {
  bridge = installFakeBridge(window as unknown as { __plovarin?: unknown });
  let next = 0;
  handlers.clear();
  const fake = (window as unknown as { __plovarin: Record<string, unknown> }).__plovarin;
  fake.transformCallback = (cb: (r: unknown) => void) => {
    next += 1;
    handlers.set(next, cb);
    return next;
  };
  fake.unregisterListener = () => handlers.clear();
  useConnectionStore.setState({ ...INITIAL_CONNECTION_STATE, consoleEntries: [], nextEntryId: 1, connections: [] });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('logger tab', () => {
  it('offers no start without a link, picks the first link once one opens, and starts nothing with every row off', async () => {
    render(<LoggerTab />);
    await answer('list_connections', []);
    const start = screen.getByText('Start Logging').closest('button')!;
    expect(screen.getByRole('combobox', { name: 'Verbinding' }).textContent).toBe('Geen verbindingen');
    expect(start.disabled).toBe(true);

    act(() => useConnectionStore.setState({ connections: [LINK, { ...LINK, id: 'c2', details: '10.0.0.2:502' }] }));
    expect((screen.getByRole('combobox', { name: 'Verbinding' }) as HTMLSelectElement).value).toBe('c1');
    expect(start.disabled).toBe(false);
    fireEvent.click(screen.getByLabelText('Aan 1'));
    fireEvent.click(screen.getByLabelText('Aan 2'));
    fireEvent.click(start);
    expect(bridge.of('start_logging')).toHaveLength(0);

    fireEvent.click(screen.getByText('Register toevoegen'));
    expect((screen.getByLabelText('Label 3') as HTMLInputElement).value).toBe('Reg 3');
    fireEvent.click(start);
    expect(bridge.of('start_logging')[0].args.registers).toEqual([{ address: 0, function_code: 4, data_type: 'UInt16', label: 'Reg 3' }]);
  });

  it('shows a refused start in the tab, then runs a session and keeps only its own events', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    await open();
    fireEvent.change(screen.getByLabelText('Adres 1'), { target: { value: '70000' } });
    fireEvent.click(screen.getByText('Start Logging'));
    const [call] = bridge.of('start_logging');
    expect(call.args).toMatchObject({ connectionId: 'c1', intervalMs: 1000 });
    expect(call.args.sessionName).toMatch(/^Log \d\d-\d\d-\d{4} \d\d:\d\d:\d\d$/);
    expect((call.args.registers as unknown[])[0]).toEqual({ address: 70000, function_code: 4, data_type: 'Float32', label: 'Voltage L1' });
    await act(async () => {
      call.reject('invalid registers: address 70000 out of range');
      await flush();
    });
    expect(screen.getByTestId('start-error').textContent).toBe('invalid registers: address 70000 out of range');
    expect(consoleError).toHaveBeenCalledWith('Start logging failed:', 'invalid registers: address 70000 out of range');
    expect(screen.queryByTestId('live-section')).toBeNull();

    fireEvent.click(screen.getByText('Start Logging'));
    await answer('start_logging', 'sid');
    expect(screen.queryByTestId('start-error')).toBeNull();
    expect(screen.getByTestId('live-name').textContent).toBe('Sessie: Log');
    expect(screen.queryByTestId('register-table')).toBeNull();

    const base = { address: 0, raw_value: 0, record_count: 1, timestamp: Date.now() };
    await act(async () => {
      emit({ ...base, session_id: 'other', label: 'Voltage L1', interpreted_value: 999 });
      emit({ ...base, session_id: 'sid', label: 'Voltage L1', interpreted_value: 230.004 });
      emit({ ...base, session_id: 'sid', label: 'Frequency', interpreted_value: null });
      await new Promise((r) => setTimeout(r, 150));
    });
    const stats = screen.getByTestId('live-stats').textContent;
    expect(stats).toContain('Voltage L1  Records: 1  Min: 230.00  Max: 230.00  Gem: 230.00');
    expect(stats).toContain('Frequency  Records: 1  Min: 0.00');

    fireEvent.click(screen.getByText('Stop Logging'));
    expect(bridge.of('stop_logging')[0].args).toEqual({ sessionId: 'sid' });
    await act(async () => {
      bridge.of('stop_logging')[0].reject('whatever');
      await flush();
    });
    expect(screen.queryByTestId('live-section')).toBeNull();
    expect(bridge.of('list_log_sessions')).toHaveLength(2);
  });

  it('clears the stored view when another session opens and drops the late answer of the first', async () => {
    await open([session('a', 'Eerste'), session('b', 'Tweede')]);
    const view = (id: string) => fireEvent.click(document.querySelector(`[data-session="${id}"] [aria-label="Bekijk"]`)!);

    view('a');
    expect(bridge.of('get_log_data')[0].args).toEqual({ sessionId: 'a', limit: 50000 });
    await answer('get_log_data', [entry('V', 1, 1000), entry('V', 2, 2000)], 0);
    expect(screen.getByTestId('session-view-meta').textContent).toMatch(/\| 2 records$/);

    fireEvent.click(screen.getByText('Terug'));
    view('b');
    expect(screen.getByTestId('session-view-name').textContent).toBe('Tweede');
    expect(screen.getByTestId('session-view-meta').textContent).toMatch(/\| 0 records$/);
    expect(screen.getByTestId('session-view-loading')).toBeTruthy();

    fireEvent.click(screen.getByText('Terug'));
    view('a');
    await answer('get_log_data', [entry('X', 5, 1000)], 1);
    expect(screen.getByTestId('session-view-loading')).toBeTruthy();
    await act(async () => {
      bridge.of('get_log_data')[2].reject('DB error: disk I/O error');
      await flush();
    });
    expect(screen.getByTestId('session-view-meta').textContent).toMatch(/\| 0 records$/);
    expect(screen.getByTestId('session-view-error').textContent).toBe('DB error: disk I/O error');
    expect(screen.queryByText('X')).toBeNull();
  });

  it('exports to the answered path and shows a refused export in the tab; a cancelled prompt sends nothing', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    await open([session('3f2a9c1e-0000-4000-8000-000000000000', 'Meting')]);
    const prompt = vi.spyOn(window, 'prompt').mockReturnValueOnce(null).mockReturnValueOnce('/nope/x.json');
    fireEvent.click(screen.getByLabelText('Export CSV'));
    expect(prompt).toHaveBeenLastCalledWith('Bestandspad voor export:', 'log_export_3f2a9c1e.csv');
    expect(bridge.of('export_log')).toHaveLength(0);

    fireEvent.click(screen.getByLabelText('Export JSON'));
    expect(prompt).toHaveBeenLastCalledWith('Bestandspad voor export:', 'log_export_3f2a9c1e.json');
    expect(bridge.of('export_log')[0].args).toEqual({
      sessionId: '3f2a9c1e-0000-4000-8000-000000000000',
      format: 'json',
      path: '/nope/x.json',
    });
    await act(async () => {
      bridge.of('export_log')[0].reject('Write error: No such file or directory');
      await flush();
    });
    expect(screen.getByTestId('session-list-error').textContent).toBe('Write error: No such file or directory');
    expect(consoleError).toHaveBeenCalledWith('Export failed:', 'Write error: No such file or directory');
  });
});

describe('stored session view', () => {
  const show = (records: LogEntry[]) =>
    render(<SessionView sessionId="x" session={session('x', 'Meting')} records={records} loading={false} error={null} onBack={() => {}} />);

  it('counts every loaded record in the header and statistics but lists the first 2000', () => {
    const records = Array.from({ length: 2500 }, (_, i) => entry('V', i % 2 ? 1 : 3, 1000 + i));
    show(records);
    expect(screen.getByTestId('session-view-meta').textContent).toMatch(/\| 2500 records$/);
    expect(screen.getByTestId('session-table').getAttribute('data-rows')).toBe('2000');
    expect(screen.getByTestId('session-table-more').textContent).toBe('Eerste 2000 van 2500 records getoond');
    expect(screen.getByTestId('session-stats').textContent).toBe('VMin: 1.0Max: 3.0Gem: 2.00SD: 1.00');
  });

  it('shows a small session whole, a null value as a dash', () => {
    show([entry('V', 230, 1000), { ...entry('F', 0, 1000), interpreted_value: null, raw_value: 255 }, entry('V', 231, 2000)]);
    const rows = [...document.querySelectorAll('[data-testid="session-table"] tr[data-index]')].map((r) =>
      [...r.querySelectorAll('td')].slice(1).map((td) => td.textContent),
    );
    expect(rows).toEqual([
      ['0', 'FC04', 'V', '0x0001', '230.00'],
      ['0', 'FC04', 'F', '0x00FF', '\u2014'],
      ['0', 'FC04', 'V', '0x0001', '231.00'],
    ]);
    expect(screen.queryByTestId('session-table-more')).toBeNull();
    expect(screen.getByTestId('session-stats').textContent).toContain('FMin: \u2014Max: \u2014Gem: \u2014SD: \u2014');
  });
});
