import { useCallback, useEffect, useRef, useState } from 'react';
import { Cable, Network } from 'lucide-react';
import { invoke } from '../bridge';
import { useConnectionStore } from '../connection/store';
import { useDemoStore } from './demo/store';
import { StatusSparkline } from './StatusSparkline';
import { connectPlan, isProfileConnected, type ConnectionProfile } from './sidebarLogic';

export const REFRESH_MS = 5000;
export const VERSION_TEXT = 'v0.1.0';

function TypeIcon({ type, size, color }: { type: string; size: number; color?: string }) {
  const serial = type === 'rtu';
  const Icon = serial ? Cable : Network;
  return <Icon size={size} className="shrink-0" style={{ color: color ?? (serial ? '#FB923C' : '#3B82F6') }} />;
}

// Rows select no text: a double-click on a profile connects it and must not mark its name.
const ROW =
  'flex items-center gap-2 p-2 rounded-lg bg-neutral-800/50 hover:bg-neutral-700/50 transition-colors select-none';

export function Sidebar() {
  const connections = useConnectionStore((s) => s.connections);
  const refreshConnections = useConnectionStore((s) => s.refreshConnections);
  const demoActive = useDemoStore((s) => s.active);
  const devices = useDemoStore((s) => s.devices);
  const [profiles, setProfiles] = useState<ConnectionProfile[]>([]);

  // Later answers win; a late answer of an older call is dropped.
  const issued = useRef(0);
  const applied = useRef(0);
  const connecting = useRef(false);

  const loadProfiles = useCallback(() => {
    const ticket = ++issued.current;
    invoke<ConnectionProfile[]>('list_profiles', {}).then(
      (list) => {
        if (ticket < applied.current || !Array.isArray(list)) return;
        applied.current = ticket;
        setProfiles(list);
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    void refreshConnections();
    loadProfiles();
    const timer = window.setInterval(() => {
      void refreshConnections();
      loadProfiles();
    }, REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [refreshConnections, loadProfiles]);

  const connectProfile = async (profile: ConnectionProfile) => {
    if (connecting.current) return;
    const store = useConnectionStore.getState();
    if (isProfileConnected(profile, store.connections)) return;
    const plan = connectPlan(profile);
    connecting.current = true;
    try {
      if (plan.kind === 'tcp') {
        await store.connectTcp(plan.ip, plan.port, plan.slaveId);
      } else if (plan.kind === 'rtu' || plan.kind === 'ascii') {
        const connect = plan.kind === 'rtu' ? store.connectRtu : store.connectAscii;
        await connect(plan.portName, plan.baudRate, plan.dataBits, plan.parity, plan.stopBits, plan.slaveId);
      }
    } finally {
      connecting.current = false;
    }
    void useConnectionStore.getState().refreshConnections();
  };

  const hasRows = demoActive || connections.length > 0;

  return (
    <aside
      data-testid="sidebar"
      className="flex flex-col w-60 min-w-[240px] h-full border-r border-neutral-700"
      style={{ backgroundColor: '#171717' }}
    >
      <div className="px-4 py-5 border-b border-neutral-700">
        <span className="text-lg font-semibold">
          <span className="text-white">Plov</span>
          <span className="text-blue-400">arin</span>
        </span>
        <span className="ml-2 text-xs text-neutral-500">Diagnostics</span>
      </div>

      <div className="flex-1 overflow-y-auto p-4 space-y-4">
        <section data-testid="sidebar-links">
          <h3 className="text-xs font-medium text-neutral-500 uppercase tracking-wider mb-2">Verbindingen</h3>
          {hasRows ? (
            <div className="space-y-1.5">
              {demoActive &&
                devices.map((d) => (
                  <div key={`demo-${d.id}`} className={ROW} data-row={d.id}>
                    <StatusSparkline
                      status={d.status === 'online' ? 'online' : d.status === 'warning' ? 'warning' : 'offline'}
                    />
                    <TypeIcon type={d.connType} size={14} />
                    <div className="min-w-0">
                      <div className="text-xs text-neutral-300 truncate">{String(d.name)}</div>
                      <div className="text-[10px] text-neutral-500 font-mono">{String(d.details)}</div>
                    </div>
                  </div>
                ))}
              {connections.map((c) => (
                <div key={`link-${c.id}`} className={ROW} data-row={c.id}>
                  <StatusSparkline status="online" />
                  <TypeIcon type={c.conn_type} size={14} />
                  <div className="min-w-0">
                    <div className="text-xs text-neutral-300 truncate">{String(c.details ?? '')}</div>
                    <div className="text-[10px] text-neutral-500">ID: {String(c.slave_id ?? '')}</div>
                  </div>
                </div>
              ))}
            </div>
          ) : (
            <div className="text-xs text-neutral-600">Geen verbindingen</div>
          )}
        </section>

        {profiles.length > 0 && (
          <section data-testid="sidebar-profiles">
            <h3 className="text-xs font-medium text-neutral-500 uppercase tracking-wider mb-2">Profielen</h3>
            <div className="space-y-1">
              {profiles.map((p) => {
                const online = isProfileConnected(p, connections);
                return (
                  <div
                    key={p.id}
                    data-row={p.id}
                    className="flex items-center gap-2 p-1.5 rounded-lg hover:bg-neutral-800/50 transition-colors cursor-pointer select-none"
                    title="Dubbelklik om te verbinden"
                    onDoubleClick={() => void connectProfile(p)}
                  >
                    <StatusSparkline status={online ? 'online' : 'offline'} />
                    <TypeIcon type={p.conn_type} size={12} color="#737373" />
                    <span className={`text-xs truncate ${online ? 'text-neutral-300' : 'text-neutral-500'}`}>
                      {String(p.name ?? '')}
                    </span>
                  </div>
                );
              })}
            </div>
          </section>
        )}
      </div>

      <div className="px-4 py-3 border-t border-neutral-700 text-xs text-neutral-500">{VERSION_TEXT}</div>
    </aside>
  );
}
