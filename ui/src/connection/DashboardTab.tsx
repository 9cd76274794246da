import { useEffect, useMemo, useRef, useState } from 'react';
import { Cable, Loader2, Network, Plus, Settings, X } from 'lucide-react';
import { invoke } from '../bridge';
import { useDemoStore } from '../frame/demo/store';
import { StatusSparkline } from '../frame/StatusSparkline';
import {
  currentClock,
  DASHBOARD_POLL_INTERVALS,
  demoReading,
  pollCard,
  syncCards,
  type DashboardCard,
} from './dashboardLogic';
import { useConnectionStore } from './store';

const DEMO_TICK_MS = 2000;

function TypeIcon({ type }: { type: string | undefined }) {
  const serial = type === 'rtu';
  const Icon = serial ? Cable : Network;
  return <Icon size={12} className="shrink-0" style={{ color: serial ? '#FB923C' : '#3B82F6' }} />;
}

const CARD = 'flex flex-col p-4 rounded-xl bg-neutral-900/50 border border-neutral-700';

export function DashboardTab({ onSwitchTab }: { onSwitchTab?: (name: string) => void }) {
  const connections = useConnectionStore((s) => s.connections);
  const demoActive = useDemoStore((s) => s.active);
  const demoDevices = useDemoStore((s) => s.devices);

  const [cards, setCards] = useState<DashboardCard[]>([]);
  const [settingsId, setSettingsId] = useState<string | null>(null);
  const [demoValues, setDemoValues] = useState<Record<string, number>>({});

  const cardsRef = useRef(cards);
  cardsRef.current = cards;
  const mounted = useRef(true);
  const inFlight = useRef(new Set<string>());

  useEffect(() => {
    mounted.current = true;
    void useConnectionStore.getState().refreshConnections();
    return () => {
      mounted.current = false;
    };
  }, []);

  // Links whose card was removed: a list asked before their disconnect ended may still name
  // them, and must not bring the card back.
  const removing = useRef(new Set<string>());

  useEffect(() => {
    setCards((cs) => syncCards(cs, connections.filter((c) => !removing.current.has(c.id))));
  }, [connections]);

  // Timers restart whenever the set of cards or their intervals change.
  const timerKey = cards.map((c) => `${c.connectionId}:${c.pollInterval}:${c.registers.length}`).join('|');

  useEffect(() => {
    const patch = (id: string, change: Partial<DashboardCard>) =>
      setCards((cs) => cs.map((c) => (c.connectionId === id ? { ...c, ...change } : c)));

    const cycle = async (id: string) => {
      // A card never has two cycles out at once; a tick that finds one out is skipped.
      if (inFlight.current.has(id)) return;
      const card = cardsRef.current.find((c) => c.connectionId === id);
      if (!card) return;
      inFlight.current.add(id);
      try {
        const values = await pollCard(id, card.registers, (args) => invoke<number[]>('read_registers', args));
        if (!mounted.current) return;
        if (values === null) patch(id, { status: 'error' });
        else patch(id, { values, lastPoll: currentClock(), status: 'online' });
      } finally {
        inFlight.current.delete(id);
      }
    };

    const timers = cardsRef.current.map((c) => {
      void cycle(c.connectionId);
      return window.setInterval(() => void cycle(c.connectionId), c.pollInterval);
    });
    return () => timers.forEach((t) => window.clearInterval(t));
  }, [timerKey]);

  useEffect(() => {
    if (!demoActive) return;
    const fill = (simulate: boolean) => {
      const next: Record<string, number> = {};
      for (const d of demoDevices) {
        for (const r of d.registers) {
          next[`${d.id}:${r.address}`] = simulate ? demoReading(r.value, r.jitter) : r.value;
        }
      }
      setDemoValues(next);
    };
    fill(false);
    const timer = window.setInterval(() => fill(true), DEMO_TICK_MS);
    return () => window.clearInterval(timer);
  }, [demoActive, demoDevices]);

  // Through the store, so closing the current link resets it as a disconnect does; a failed
  // disconnect is ignored and the next refresh brings the card back if the link is still open.
  const removeCard = async (id: string) => {
    removing.current.add(id);
    setCards((cs) => cs.filter((c) => c.connectionId !== id));
    try {
      await useConnectionStore.getState().disconnectById(id);
    } finally {
      removing.current.delete(id);
    }
  };

  const shownDemo = demoActive ? demoDevices : [];
  const counts = useMemo(() => {
    const total = cards.length + shownDemo.length;
    const online = cards.filter((c) => c.status === 'online').length + shownDemo.filter((d) => d.status === 'online').length;
    return { total, online, offline: total - online };
  }, [cards, shownDemo]);

  return (
    <div className="space-y-5" data-testid="dashboard">
      <div className="flex items-center gap-5">
        <div className="flex items-baseline gap-2">
          <span className="text-3xl font-semibold text-white" data-testid="device-count">
            {counts.total}
          </span>
          <span className="text-sm text-neutral-400">apparaten</span>
        </div>
        <div className="flex items-center gap-1.5 text-sm text-green-400" data-testid="online-count">
          <StatusSparkline status="online" />
          <span>
            {counts.online}
            {' online'}
          </span>
        </div>
        {counts.offline > 0 && (
          <div className="flex items-center gap-1.5 text-sm text-red-400" data-testid="offline-count">
            <StatusSparkline status="offline" />
            <span>
              {counts.offline}
              {' offline'}
            </span>
          </div>
        )}
        <button
          type="button"
          className="ml-auto flex items-center gap-1.5 px-3 py-1.5 rounded-lg bg-[#3B82F6] hover:bg-[#60A5FA] text-sm text-white transition-colors"
          onClick={() => onSwitchTab?.('Connect')}
        >
          <Plus size={14} />
          {' Apparaat toevoegen'}
        </button>
      </div>

      {counts.total === 0 ? (
        <div className="py-16 text-center text-sm text-neutral-500">
          Geen apparaten verbonden. Maak verbindingen via het Connect tabblad.
        </div>
      ) : (
        <div className="grid grid-cols-1 md:grid-cols-2 xl:grid-cols-3 gap-4">
          {shownDemo.map((d) => (
            <div key={`demo-${d.id}`} className={CARD} data-card={d.id}>
              <div className="flex items-center gap-2 mb-1">
                <StatusSparkline status={d.status === 'online' || d.status === 'warning' ? d.status : 'offline'} />
                <span className="text-sm font-medium text-white truncate">{String(d.name)}</span>
              </div>
              <div className="flex items-center gap-1.5 text-xs text-neutral-500 mb-3">
                <TypeIcon type={d.connType} />
                <span className="font-mono">{String(d.details)}</span>
                <span>ID: {d.slaveId}</span>
              </div>
              <div className="space-y-1 flex-1">
                {d.registers.map((r) => (
                  <div key={r.address} className="flex justify-between text-sm">
                    <span className="text-neutral-400">{r.label}</span>
                    <span className="font-mono text-neutral-100">
                      {demoValues[`${d.id}:${r.address}`] ?? r.value} {r.unit}
                    </span>
                  </div>
                ))}
              </div>
              <div className="flex justify-between mt-3 pt-2 border-t border-neutral-800 text-[10px] text-neutral-500">
                <span>Demo apparaat</span>
                <span>Poll: elke 2s</span>
              </div>
            </div>
          ))}

          {cards.map((c) => {
            const link = connections.find((l) => l.id === c.connectionId);
            return (
              <div key={c.connectionId} className={CARD} data-card={c.connectionId} data-status={c.status}>
                <div className="flex items-center gap-2 mb-1">
                  <StatusSparkline status={c.status === 'online' ? 'online' : 'offline'} />
                  <input
                    aria-label="Naam"
                    className="flex-1 min-w-0 bg-transparent text-sm font-medium text-white border-b border-transparent focus:border-neutral-600 focus:outline-none"
                    value={c.name}
                    onChange={(e) => {
                      const name = e.target.value;
                      setCards((cs) => cs.map((x) => (x.connectionId === c.connectionId ? { ...x, name } : x)));
                    }}
                  />
                  <button
                    type="button"
                    aria-label="Instellingen"
                    className="text-neutral-500 hover:text-white"
                    onClick={() => setSettingsId((s) => (s === c.connectionId ? null : c.connectionId))}
                  >
                    <Settings size={14} />
                  </button>
                  <button
                    type="button"
                    aria-label="Verwijderen"
                    className="text-neutral-500 hover:text-red-400"
                    onClick={() => void removeCard(c.connectionId)}
                  >
                    <X size={14} />
                  </button>
                </div>
                <div className="flex items-center gap-1.5 text-xs text-neutral-500 mb-3">
                  <TypeIcon type={link?.conn_type} />
                  <span className="font-mono">{link ? String(link.details) : '?'}</span>
                  <span>ID: {link ? String(link.slave_id) : '?'}</span>
                </div>
                {settingsId === c.connectionId && (
                  <div className="mb-3 p-2 rounded-lg bg-neutral-800/70 space-y-1.5 text-xs" data-testid="card-settings">
                    <label className="flex items-center justify-between gap-2 text-neutral-400">
                      Poll interval
                      <select
                        aria-label="Poll interval"
                        className="px-2 py-1 rounded bg-neutral-900 border border-neutral-700 text-neutral-100"
                        value={c.pollInterval}
                        onChange={(e) => {
                          const pollInterval = Number(e.target.value);
                          setCards((cs) =>
                            cs.map((x) => (x.connectionId === c.connectionId ? { ...x, pollInterval } : x)),
                          );
                        }}
                      >
                        {DASHBOARD_POLL_INTERVALS.map((p) => (
                          <option key={p.value} value={p.value}>
                            {p.label}
                          </option>
                        ))}
                      </select>
                    </label>
                    <div className="text-neutral-500">{c.registers.length} registers geconfigureerd</div>
                  </div>
                )}
                <div className="space-y-1 flex-1">
                  {c.registers.map((r) => {
                    const v = c.values[r.address];
                    return (
                      <div key={r.address} className="flex justify-between text-sm" data-register={r.address}>
                        <span className="text-neutral-400">{r.label}</span>
                        {v === undefined ? (
                          <Loader2 size={12} className="animate-spin text-neutral-600" />
                        ) : (
                          <span className="font-mono text-neutral-100">
                            {v} {r.unit}
                          </span>
                        )}
                      </div>
                    );
                  })}
                </div>
                <div className="flex justify-between mt-3 pt-2 border-t border-neutral-800 text-[10px] text-neutral-500">
                  <span>Laatst gepolld: {c.lastPoll ?? '—'}</span>
                  <span>Poll: elke {c.pollInterval / 1000}s</span>
                </div>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
