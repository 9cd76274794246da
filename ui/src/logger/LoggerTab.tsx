import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Play, Square } from 'lucide-react';
import { invoke, listen, type UnlistenFn } from '../bridge';
import { useConnectionStore } from '../connection/store';
import { useDemoStore } from '../frame/demo/store';
import { HelpPopover } from '../frame/help/HelpPopover';
import { DemoSection, LiveSection } from './LivePanels';
import type { ChartKind } from './LogChart';
import {
  activeLabels,
  DEFAULT_INTERVAL_MS,
  DEFAULT_LOG_REGISTERS,
  defaultSessionName,
  errorText,
  exportDefaultPath,
  exportPath,
  LOGGER_POLL_INTERVALS,
  mergeLivePoint,
  registersToSend,
  VIEW_LIMIT,
  type ChartPoint,
  type ExportFormat,
  type LogDataPoint,
  type LogEntry,
  type LogSession,
  type RegisterRow,
} from './loggerLogic';
import { RegisterTable } from './RegisterTable';
import { SessionList } from './SessionList';
import { SessionView } from './SessionView';

const CHANGE_HELP =
  'Log alleen een nieuwe waarde als deze verschilt van de vorige meting. Scheelt veel opslagruimte bij langdurige sessies.';
const LABEL = 'block text-xs text-neutral-400 mb-1';
const INPUT =
  'px-2.5 py-1.5 rounded-lg bg-neutral-900 border border-neutral-700 text-sm text-neutral-100 focus:outline-none focus:border-blue-500 disabled:opacity-50';
// Events are folded into the live window in batches, so a fast session does not redraw per sample.
const LIVE_FLUSH_MS = 100;

export function LoggerTab() {
  const connections = useConnectionStore((s) => s.connections);
  const demoActive = useDemoStore((s) => s.active);
  const demoPoints = useDemoStore((s) => s.logPoints);

  const [selected, setSelected] = useState('');
  const [name, setName] = useState('');
  const [interval, setIntervalMs] = useState(DEFAULT_INTERVAL_MS);
  const [rows, setRows] = useState<RegisterRow[]>(() => DEFAULT_LOG_REGISTERS.map((r) => ({ ...r })));
  const [onlyChanges, setOnlyChanges] = useState(false);
  const [includeRaw, setIncludeRaw] = useState(false);
  const [running, setRunning] = useState(false);
  const [busy, setBusy] = useState(false);
  const [startedAt, setStartedAt] = useState<number | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [live, setLive] = useState<ChartPoint[]>([]);
  const [kind, setKind] = useState<ChartKind>('line');
  const [startError, setStartError] = useState<string | null>(null);
  const [sessions, setSessions] = useState<LogSession[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const [viewed, setViewed] = useState<string | null>(null);
  const [viewLoading, setViewLoading] = useState(false);
  const [viewRecords, setViewRecords] = useState<LogEntry[]>([]);
  const [viewError, setViewError] = useState<string | null>(null);

  const mounted = useRef(true);
  const sessionRef = useRef<string | null>(null);
  const pending = useRef<LogDataPoint[]>([]);
  const flushTimer = useRef<number | null>(null);
  const listSeq = useRef(0);
  const viewSeq = useRef(0);

  const loadSessions = useCallback(async () => {
    const seq = ++listSeq.current;
    try {
      const list = await invoke<LogSession[]>('list_log_sessions');
      if (mounted.current && seq === listSeq.current && Array.isArray(list)) setSessions(list);
    } catch {
      // The list stays as it was.
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void useConnectionStore.getState().refreshConnections();
    void loadSessions();

    const flush = () => {
      flushTimer.current = null;
      const id = sessionRef.current;
      const batch = pending.current.filter((p) => p.session_id === id);
      pending.current = [];
      if (batch.length > 0) setLive((pts) => batch.reduce(mergeLivePoint, pts));
    };
    let unlisten: UnlistenFn | null = null;
    let gone = false;
    listen<LogDataPoint>('log_data_point', (e) => {
      const p = e.payload;
      // Only the session this visit started; events of others are dropped.
      if (!p || p.session_id !== sessionRef.current) return;
      pending.current.push(p);
      if (flushTimer.current === null) flushTimer.current = window.setTimeout(flush, LIVE_FLUSH_MS);
    }).then(
      (u) => {
        if (gone) void u().catch(() => {});
        else unlisten = u;
      },
      () => {},
    );
    return () => {
      gone = true;
      mounted.current = false;
      if (flushTimer.current !== null) window.clearTimeout(flushTimer.current);
      if (unlisten) void unlisten().catch(() => {});
    };
  }, [loadSessions]);

  useEffect(() => {
    if (selected === '' && connections.length > 0) setSelected(connections[0].id);
  }, [connections, selected]);

  useEffect(() => {
    if (!running || startedAt === null) return;
    const timer = window.setInterval(() => setElapsed(Date.now() - startedAt), 1000);
    return () => window.clearInterval(timer);
  }, [running, startedAt]);

  const labels = useMemo(() => activeLabels(rows), [rows]);

  const start = async () => {
    if (busy || running || selected === '') return;
    const registers = registersToSend(rows);
    if (registers.length === 0) return;
    const sessionName = name !== '' ? name : defaultSessionName(Date.now());
    setBusy(true);
    setStartError(null);
    try {
      const id = await invoke<string>('start_logging', { connectionId: selected, registers, intervalMs: interval, sessionName });
      if (!mounted.current) return;
      sessionRef.current = id;
      pending.current = [];
      setRunning(true);
      setStartedAt(Date.now());
      setLive([]);
      setElapsed(0);
    } catch (err) {
      console.error('Start logging failed:', err);
      if (mounted.current) setStartError(errorText(err));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const stop = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await invoke('stop_logging', { sessionId: sessionRef.current });
    } catch {
      // The tab stops as if it had succeeded.
    }
    if (!mounted.current) return;
    sessionRef.current = null;
    setRunning(false);
    setStartedAt(null);
    setBusy(false);
    void loadSessions();
  };

  const openView = async (id: string) => {
    const seq = ++viewSeq.current;
    setViewed(id);
    setViewLoading(true);
    setViewRecords([]);
    setViewError(null);
    try {
      const list = await invoke<LogEntry[]>('get_log_data', { sessionId: id, limit: VIEW_LIMIT });
      if (!mounted.current || seq !== viewSeq.current) return;
      // Drawing a large session may be split into slices, so the page stays responsive.
      startTransition(() => {
        setViewRecords(Array.isArray(list) ? list : []);
        setViewLoading(false);
      });
    } catch (err) {
      if (!mounted.current || seq !== viewSeq.current) return;
      setViewError(errorText(err));
      setViewLoading(false);
    }
  };

  const closeView = () => {
    viewSeq.current += 1;
    setViewed(null);
    setViewLoading(false);
    setViewRecords([]);
    setViewError(null);
  };

  const exportSession = async (id: string, format: ExportFormat) => {
    const path = exportPath(window.prompt('Bestandspad voor export:', exportDefaultPath(id, format)));
    if (path === null) return;
    setListError(null);
    try {
      await invoke('export_log', { sessionId: id, format, path });
    } catch (err) {
      console.error('Export failed:', err);
      if (mounted.current) setListError(errorText(err));
    }
  };

  const deleteSession = async (id: string) => {
    try {
      await invoke('delete_log_session', { sessionId: id });
    } catch (err) {
      console.error('Delete failed:', err);
      return;
    }
    if (!mounted.current) return;
    if (viewed === id) closeView();
    void loadSessions();
  };

  if (viewed !== null) {
    return (
      <SessionView
        sessionId={viewed}
        session={sessions.find((s) => s.id === viewed)}
        records={viewRecords}
        loading={viewLoading}
        error={viewError}
        onBack={closeView}
      />
    );
  }

  const noLinks = connections.length === 0;

  return (
    <div className="space-y-4 max-w-6xl" data-testid="logger">
      <div className="p-4 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-4">
        <div className="flex flex-wrap items-end gap-3">
          <div>
            <div className={LABEL}>Verbinding</div>
            <select
              aria-label="Verbinding"
              className={`${INPUT} min-w-[220px]`}
              value={selected}
              disabled={running}
              onChange={(e) => setSelected(e.target.value)}
            >
              {noLinks ? (
                <option value="">Geen verbindingen</option>
              ) : (
                connections.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.details} (ID:{c.slave_id})
                  </option>
                ))
              )}
            </select>
          </div>
          <div>
            <div className={LABEL}>Sessienaam</div>
            <input
              aria-label="Sessienaam"
              className={`${INPUT} w-56`}
              value={name}
              placeholder={defaultSessionName(Date.now())}
              disabled={running}
              onChange={(e) => setName(e.target.value)}
            />
          </div>
          <div>
            <div className={LABEL}>
              Poll interval <HelpPopover topic="poll-interval" />
            </div>
            <select
              aria-label="Poll interval"
              className={INPUT}
              value={interval}
              disabled={running}
              onChange={(e) => setIntervalMs(Number(e.target.value))}
            >
              {LOGGER_POLL_INTERVALS.map((p) => (
                <option key={p.value} value={p.value}>
                  {p.label}
                </option>
              ))}
            </select>
          </div>
          {running ? (
            <button
              type="button"
              className="flex items-center gap-1.5 px-4 py-1.5 rounded-lg bg-red-600 hover:bg-red-500 text-sm font-medium text-white"
              onClick={() => void stop()}
            >
              <Square size={14} /> Stop Logging
            </button>
          ) : (
            <button
              type="button"
              className="flex items-center gap-1.5 px-4 py-1.5 rounded-lg bg-green-600 hover:bg-green-500 text-sm font-medium text-white disabled:opacity-50 disabled:cursor-not-allowed"
              disabled={noLinks || selected === '' || busy}
              onClick={() => void start()}
            >
              <Play size={14} /> Start Logging
            </button>
          )}
        </div>
        {startError && (
          <div className="text-sm text-red-400" data-testid="start-error">
            {startError}
          </div>
        )}
        <div className="flex flex-wrap items-center gap-5 text-sm text-neutral-300">
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={onlyChanges} disabled={running} onChange={(e) => setOnlyChanges(e.target.checked)} />
            Alleen bij verandering loggen
            <HelpPopover text={CHANGE_HELP} />
          </label>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={includeRaw} disabled={running} onChange={(e) => setIncludeRaw(e.target.checked)} />
            Inclusief raw hex waarden
          </label>
        </div>

        {!running && <RegisterTable rows={rows} onRows={setRows} />}
      </div>

      {running && <LiveSection name={name} points={live} labels={labels} elapsed={elapsed} kind={kind} onKind={setKind} />}
      {!running && demoActive && <DemoSection points={demoPoints} kind={kind} onKind={setKind} />}

      <SessionList
        sessions={sessions}
        showEmptyTable={demoActive}
        error={listError}
        onView={(id) => void openView(id)}
        onExport={(id, format) => void exportSession(id, format)}
        onDelete={(id) => void deleteSession(id)}
      />
    </div>
  );
}
