import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Cable, Loader2, Network, Radar, RefreshCw } from 'lucide-react';
import { invoke } from '../bridge';
import { BAUD_RATES, MODE_COLORS, PARITIES, STOP_BITS } from '../connection/connectLogic';
import { useSerialPorts } from '../connection/useSerialPorts';
import { HelpPopover } from '../frame/help/HelpPopover';
import {
  discoveryCommand,
  emptyHint,
  furtherProgress,
  INITIAL_DISCOVER_FORM,
  portLabel,
  progressText,
  remainingTimeText,
  subnetRange,
  type DiscoverForm,
  type DiscoverMode,
} from './discoverLogic';
import { barWidth, type DiscoveryProgress, type NetworkScanResult, type SlaveScanResult } from './scanEvents';
import { DiscoverResults } from './DiscoverResults';
import { INPUT, RangeInputs, ScanButton } from './scanControls';
import { useScanRun } from './useScanRun';

const IP_HELP =
  'Vul het IP-bereik in van je netwerk. De meeste thuisnetwerken gebruiken 192.168.1.x of 192.168.68.x. De tool probeert elk IP-adres om te kijken of er een Modbus apparaat luistert.';
const TIMEOUT_HELP =
  'Hoe lang de scanner wacht op antwoord van elk apparaat (in milliseconden). Verhoog dit als je apparaten op afstand staan of via langzame verbindingen werken.';
const SLAVE_HELP =
  'Elk Modbus RTU apparaat op de RS485 bus heeft een uniek slave adres (1-247). De scanner probeert elk adres en kijkt welke apparaten antwoorden.';

const LABEL = 'flex items-center text-xs text-neutral-400 mb-1';

function Field({ label, help, children }: { label: string; help?: ReactNode; children: ReactNode }) {
  return (
    <div>
      <div className={LABEL}>
        {label} {help}
      </div>
      {children}
    </div>
  );
}

export function DiscoverTab() {
  const [mode, setMode] = useState<DiscoverMode>('tcp');
  const [form, setForm] = useState<DiscoverForm>(INITIAL_DISCOVER_FORM);
  const [progress, setProgress] = useState<DiscoveryProgress | null>(null);
  const [startedAt, setStartedAt] = useState<number | null>(null);
  const [tcpResults, setTcpResults] = useState<NetworkScanResult[]>([]);
  const [rtuResults, setRtuResults] = useState<SlaveScanResult[]>([]);
  const run = useScanRun();
  const { scanning } = run;

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const update = (patch: Partial<DiscoverForm>) => setForm((f) => ({ ...f, ...patch }));

  const { ports, listing: loadingPorts, refresh: loadPorts } = useSerialPorts((first) =>
    setForm((f) => (f.portName === '' ? { ...f, portName: first } : f)),
  );

  useEffect(() => {
    if (mode === 'rtu') void loadPorts();
  }, [mode, loadPorts]);

  const detect = async () => {
    try {
      const own = await invoke<string>('get_local_ip', {});
      const range = subnetRange(String(own));
      if (mounted.current && range) update({ ipStart: range.start, ipEnd: range.end });
    } catch {
      // The range stays as it was.
    }
  };

  const start = () => {
    const scanMode = mode;
    const { command, args } = discoveryCommand(scanMode, form);
    setProgress(null);
    setStartedAt(Date.now());
    (scanMode === 'tcp' ? setTcpResults : setRtuResults)([]);
    void run.start(
      ['discovery_progress', 'discovery_result'],
      (batch) => {
        let last: DiscoveryProgress | null = null;
        const found: unknown[] = [];
        for (const e of batch) {
          if (e.event === 'discovery_progress') last = furtherProgress(last, e.payload as DiscoveryProgress);
          else found.push(e.payload);
        }
        if (last !== null) {
          const reached = last;
          setProgress((p) => furtherProgress(p, reached));
        }
        if (found.length === 0) return;
        if (scanMode === 'tcp') setTcpResults((list) => [...list, ...(found as NetworkScanResult[])]);
        else setRtuResults((list) => [...list, ...(found as SlaveScanResult[])]);
      },
      command,
      args,
    );
  };

  const stop = () => {
    invoke('stop_scan', {}).catch(() => {});
  };

  const text = (key: 'portText' | 'tcpTimeout' | 'rtuTimeout', label: string) => (
    <input
      aria-label={label}
      className={`${INPUT} font-mono`}
      disabled={scanning}
      value={form[key]}
      onChange={(e) => update({ [key]: e.target.value })}
    />
  );

  const choice = <K extends 'baudRate' | 'parity' | 'stopBits'>(key: K, label: string, options: readonly DiscoverForm[K][]) => (
    <select
      aria-label={label}
      className={INPUT}
      disabled={scanning}
      value={form[key]}
      onChange={(e) => update({ [key]: typeof form[key] === 'number' ? Number(e.target.value) : e.target.value })}
    >
      {options.map((o) => (
        <option key={o} value={o}>
          {o}
        </option>
      ))}
    </select>
  );

  const colors = MODE_COLORS[mode];
  const count = mode === 'tcp' ? tcpResults.length : rtuResults.length;
  const hint = !scanning && count === 0 ? emptyHint(progress) : null;

  const modeButton = (m: DiscoverMode, label: string, icon: ReactNode) => {
    const active = mode === m;
    return (
      <button
        type="button"
        aria-pressed={active}
        className={`flex items-center gap-2 px-4 py-2 rounded-lg text-sm border transition-colors ${
          active ? 'text-white border-transparent' : 'text-neutral-400 border-neutral-700 hover:text-neutral-200'
        } ${scanning ? 'cursor-not-allowed' : ''}`}
        style={active ? { backgroundColor: MODE_COLORS[m].base } : undefined}
        onClick={() => {
          if (!scanning) setMode(m);
        }}
      >
        {icon}
        {label}
      </button>
    );
  };

  return (
    <div className="space-y-4 max-w-5xl" data-testid="discover">
      <div className="flex gap-2">
        {modeButton('tcp', 'TCP Netwerk Scan', <Network size={16} />)}
        {modeButton('rtu', 'RTU Slave Scan', <Cable size={16} />)}
      </div>

      <div className="p-5 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-4">
        {mode === 'tcp' ? (
          <div className="grid grid-cols-[1fr_120px_140px] gap-3 items-end">
            <Field label="IP Bereik" help={<HelpPopover text={IP_HELP} />}>
              <div className="flex items-center gap-2">
                <RangeInputs
                  labels={['IP start', 'IP eind']}
                  start={form.ipStart}
                  end={form.ipEnd}
                  onStart={(ipStart) => update({ ipStart })}
                  onEnd={(ipEnd) => update({ ipEnd })}
                  disabled={scanning}
                />
                <button
                  type="button"
                  title="Detecteer mijn netwerk"
                  disabled={scanning}
                  className="flex items-center gap-1 shrink-0 px-2.5 py-1.5 rounded-lg text-xs text-blue-400 border border-neutral-700 hover:bg-blue-500/10 disabled:opacity-50"
                  onClick={() => void detect()}
                >
                  <Radar size={12} /> Detecteer
                </button>
              </div>
            </Field>
            <Field label="Poort">{text('portText', 'Poort')}</Field>
            <Field label="Timeout (ms)" help={<HelpPopover text={TIMEOUT_HELP} />}>
              {text('tcpTimeout', 'Timeout (ms)')}
            </Field>
          </div>
        ) : (
          <div className="grid grid-cols-4 gap-3 items-end">
            <div className="col-span-4">
              <Field label="COM Poort">
                <div className="flex gap-2">
                  <select
                    aria-label="COM Poort"
                    className={INPUT}
                    disabled={scanning}
                    value={form.portName}
                    onChange={(e) => update({ portName: e.target.value })}
                  >
                    {ports.length === 0 && <option value="">Geen poorten</option>}
                    {ports.map((p) => (
                      <option key={p.name} value={p.name}>
                        {portLabel(p)}
                      </option>
                    ))}
                  </select>
                  <button
                    type="button"
                    aria-label="Poorten vernieuwen"
                    disabled={loadingPorts || scanning}
                    className="px-2 rounded-lg border border-neutral-700 text-neutral-400 hover:text-white disabled:opacity-50"
                    onClick={() => void loadPorts()}
                  >
                    <RefreshCw size={14} className={loadingPorts ? 'animate-spin' : ''} />
                  </button>
                </div>
              </Field>
            </div>
            <Field label="Baud">{choice('baudRate', 'Baud', BAUD_RATES)}</Field>
            <Field label="Parity">{choice('parity', 'Parity', PARITIES)}</Field>
            <Field label="Stop">{choice('stopBits', 'Stop', STOP_BITS)}</Field>
            <Field label="Timeout (ms)" help={<HelpPopover text={TIMEOUT_HELP} />}>
              {text('rtuTimeout', 'Timeout (ms)')}
            </Field>
            <div className="col-span-2">
              <Field label="Slave ID Bereik" help={<HelpPopover text={SLAVE_HELP} />}>
                <div className="flex items-center gap-2">
                  <RangeInputs
                    labels={['Slave ID start', 'Slave ID eind']}
                    start={form.idStart}
                    end={form.idEnd}
                    onStart={(idStart) => update({ idStart })}
                    onEnd={(idEnd) => update({ idEnd })}
                    disabled={scanning}
                  />
                </div>
              </Field>
            </div>
          </div>
        )}

        <ScanButton
          scanning={scanning}
          onStart={start}
          onStop={stop}
          startColors={mode === 'tcp' ? 'bg-[#3B82F6] hover:bg-[#60A5FA]' : 'bg-[#FB923C] hover:bg-[#FDBA74]'}
        />

        {run.error !== null && (
          <div className="text-sm text-red-400 break-words" data-testid="discover-error">
            {run.error}
          </div>
        )}
      </div>

      {progress !== null && (
        <div className="p-4 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-2" data-testid="discover-progress">
          <div className="flex items-center justify-between text-sm">
            <span className="text-neutral-300" data-testid="discover-scanned">
              {progressText(mode, progress)}
            </span>
            <span className="flex items-center gap-3 text-neutral-400">
              <span data-testid="discover-found">{count} apparaten gevonden</span>
              {scanning && (
                <>
                  <span data-testid="discover-remaining">{remainingTimeText(progress, startedAt, Date.now())}</span>
                  <Loader2 size={14} className="animate-spin" />
                </>
              )}
            </span>
          </div>
          <div className="h-1.5 rounded-full bg-neutral-800 overflow-hidden">
            <div
              className="h-full rounded-full transition-[width]"
              style={{ width: `${barWidth(progress.percent)}%`, backgroundColor: colors.base }}
            />
          </div>
        </div>
      )}

      {count > 0 && <DiscoverResults mode={mode} tcp={tcpResults} rtu={rtuResults} form={form} />}

      {hint !== null && (
        <div className="text-sm text-neutral-500 py-6 text-center" data-testid="discover-hint">
          {hint}
        </div>
      )}
    </div>
  );
}
