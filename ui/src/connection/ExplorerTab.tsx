import { Fragment, useCallback, useEffect, useRef, useState } from 'react';
import { ChevronDown, ChevronRight, Loader2, Unplug } from 'lucide-react';
import { HelpPopover } from '../frame/help/HelpPopover';
import { ByteOrderVisualizer } from './ByteOrderVisualizer';
import {
  BYTE_ORDERS,
  decodeFloat32,
  detectByteOrder,
  EXPLORER_POLL_INTERVALS,
  formatFloat,
  hex4,
  READ_FUNCTIONS,
  toInt16,
  toUInt16,
  type ByteOrder,
} from './decoders';
import { clampCount, planWrite, startNumber, takeHandOff, WRITE_DATA_TYPES, type WriteDataType } from './explorerLogic';
import { errorText, useConnectionStore } from './store';
import { WriteConfirmDialog } from './WriteConfirmDialog';

const FLOAT_HELP =
  'Modbus stuurt 16-bit registers, maar veel waarden zijn 32-bit (float of integer). Hoe de twee registers gecombineerd worden heet de byte-volgorde. Verschillende fabrikanten gebruiken verschillende volgordes. AB CD (Big Endian) is het meest voorkomend.';
const WRITE_HELP =
  'Let op: schrijven naar Modbus registers verandert de instelling of het gedrag van het apparaat. Controleer altijd in de apparaat-documentatie welke registers veilig beschrijfbaar zijn. Sommige registers zijn read-only en geven een exception bij schrijfpogingen.';

const LABEL = 'block text-xs text-neutral-400 mb-1';
const INPUT =
  'px-2.5 py-1.5 rounded-lg bg-neutral-900 border border-neutral-700 text-sm text-neutral-100 focus:outline-none focus:border-blue-500';

function sessionStore(): Storage | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

export function ExplorerTab() {
  const status = useConnectionStore((s) => s.status);
  const connectionType = useConnectionStore((s) => s.connectionType);
  const ip = useConnectionStore((s) => s.ip);
  const port = useConnectionStore((s) => s.port);
  const portName = useConnectionStore((s) => s.portName);
  const slaveId = useConnectionStore((s) => s.slaveId);

  const [functionCode, setFunctionCode] = useState(4);
  const [startText, setStartText] = useState('0');
  const [countText, setCountText] = useState('10');
  const [pollInterval, setPollInterval] = useState(0);
  const [autoPoll, setAutoPoll] = useState(false);
  const [reading, setReading] = useState(false);
  const [values, setValues] = useState<number[] | null>(null);
  const [readError, setReadError] = useState<string | null>(null);
  const [openRows, setOpenRows] = useState<Set<number>>(() => new Set());
  const [writeAddrText, setWriteAddrText] = useState('0');
  const [writeValue, setWriteValue] = useState('0');
  const [writeType, setWriteType] = useState<WriteDataType>('UInt16');
  const [writeOrder, setWriteOrder] = useState<ByteOrder>('ABCD');
  const [writing, setWriting] = useState(false);
  const [writeError, setWriteError] = useState<string | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [banner, setBanner] = useState<string | null>(null);

  const connected = status === 'connected';
  const start = startNumber(startText);

  useEffect(() => {
    const preset = takeHandOff(sessionStore());
    if (!preset) return;
    setFunctionCode(preset.functionCode);
    setStartText(preset.startText);
    setCountText(preset.countText);
    setBanner(preset.banner);
    setPollInterval(preset.pollInterval);
  }, []);

  // One read at a time: a poll tick that finds the previous read still out is skipped.
  const inFlight = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const read = useCallback(async () => {
    if (useConnectionStore.getState().status !== 'connected' || inFlight.current) return;
    inFlight.current = true;
    setReading(true);
    setReadError(null);
    try {
      const list = await useConnectionStore.getState().readRegisters(functionCode, startNumber(startText), clampCount(countText));
      if (mounted.current) setValues(list);
    } catch (err) {
      if (mounted.current) setReadError(errorText(err));
    } finally {
      inFlight.current = false;
      if (mounted.current) setReading(false);
    }
  }, [functionCode, startText, countText]);

  useEffect(() => {
    if (!autoPoll || pollInterval <= 0 || !connected) return;
    void read();
    const timer = window.setInterval(() => void read(), pollInterval);
    return () => window.clearInterval(timer);
  }, [autoPoll, pollInterval, connected, read]);

  if (!connected) {
    return (
      <div className="flex flex-col items-center justify-center h-full text-neutral-500 gap-3" data-testid="explorer-offline">
        <Unplug size={40} className="text-neutral-600" />
        <div className="text-lg font-medium text-neutral-300">Explorer</div>
        <div className="text-sm">Maak eerst een verbinding via het Connect tabblad</div>
      </div>
    );
  }

  const device =
    connectionType === 'rtu' ? `RTU ${portName}` : connectionType === 'ascii' ? `ASCII ${portName}` : `TCP ${ip}:${port}`;
  const writeAddress = startNumber(writeAddrText);

  const toggleRow = (i: number) =>
    setOpenRows((prev) => {
      const next = new Set(prev);
      if (next.has(i)) next.delete(i);
      else next.add(i);
      return next;
    });

  const confirmWrite = async () => {
    const plan = planWrite(writeValue, writeType, writeOrder);
    if (plan.kind === 'invalid') return;
    setConfirmOpen(false);
    setWriting(true);
    setWriteError(null);
    const store = useConnectionStore.getState();
    try {
      if (plan.kind === 'coil') await store.writeCoil(writeAddress, plan.on);
      else if (plan.kind === 'float') await store.writeMultipleRegisters(writeAddress, [...plan.words]);
      else await store.writeRegister(writeAddress, plan.value);
    } catch (err) {
      if (mounted.current) setWriteError(errorText(err));
    } finally {
      if (mounted.current) setWriting(false);
    }
  };

  return (
    <div className="space-y-4 max-w-5xl" data-testid="explorer">
      <div className="flex flex-wrap items-end gap-3 p-4 rounded-xl bg-neutral-900/50 border border-neutral-700">
        <div>
          <div className={LABEL}>
            Function Code <HelpPopover topic="function-codes" />
          </div>
          <select
            aria-label="Function Code"
            className={INPUT}
            value={functionCode}
            onChange={(e) => setFunctionCode(Number(e.target.value))}
          >
            {READ_FUNCTIONS.map((f) => (
              <option key={f.value} value={f.value}>
                {f.label} ({f.code})
              </option>
            ))}
          </select>
        </div>
        <div>
          <div className={LABEL}>
            Start Adres <HelpPopover topic="addressing" />
          </div>
          <div className="flex items-center gap-2">
            <input
              aria-label="Start Adres"
              className={`${INPUT} w-24 font-mono`}
              value={startText}
              onChange={(e) => setStartText(e.target.value)}
            />
            <span className="text-[10px] font-mono text-neutral-500 leading-tight">
              <span className="block">P: {start}</span>
              <span className="block">D: {start + 1}</span>
            </span>
          </div>
        </div>
        <div>
          <div className={LABEL}>Aantal</div>
          <input
            aria-label="Aantal"
            className={`${INPUT} w-20 font-mono`}
            value={countText}
            onChange={(e) => setCountText(e.target.value)}
          />
        </div>
        <div>
          <div className={LABEL}>
            Poll interval <HelpPopover topic="poll-interval" />
          </div>
          <select
            aria-label="Poll interval"
            className={INPUT}
            value={pollInterval}
            onChange={(e) => setPollInterval(Number(e.target.value))}
          >
            {EXPLORER_POLL_INTERVALS.map((p) => (
              <option key={p.value} value={p.value}>
                {p.label}
              </option>
            ))}
          </select>
        </div>
        <button
          type="button"
          disabled={reading}
          className="flex items-center gap-1.5 px-4 py-1.5 rounded-lg text-sm text-white bg-[#3B82F6] hover:bg-[#60A5FA] disabled:opacity-60"
          onClick={() => void read()}
        >
          {reading && <Loader2 size={14} className="animate-spin" />}
          Read
        </button>
        {pollInterval > 0 && (
          <label className="flex items-center gap-2 text-sm text-neutral-300 cursor-pointer select-none pb-1.5">
            <button
              type="button"
              role="switch"
              aria-checked={autoPoll}
              aria-label="Auto-Poll"
              className={`relative w-9 h-5 rounded-full transition-colors ${autoPoll ? 'bg-green-500' : 'bg-neutral-600'}`}
              onClick={() => setAutoPoll((a) => !a)}
            >
              <span
                className={`absolute top-0.5 w-4 h-4 rounded-full bg-white transition-all ${autoPoll ? 'left-[18px]' : 'left-0.5'}`}
              />
            </button>
            Auto-Poll
          </label>
        )}
      </div>

      {banner !== null && (
        <div
          className="flex items-center justify-between px-4 py-2 rounded-lg text-sm"
          style={{ backgroundColor: '#1e3a5f', color: '#93C5FD' }}
          data-testid="explorer-banner"
        >
          <span>{banner}</span>
          <button type="button" className="text-xs underline hover:text-white" onClick={() => setBanner(null)}>
            Sluiten
          </button>
        </div>
      )}

      {readError !== null && (
        <div className="text-sm text-red-400" data-testid="read-error">
          {readError}
        </div>
      )}

      {values === null ? (
        readError === null && (
          <div className="text-sm text-neutral-500 py-6 text-center">Klik &quot;Read&quot; om registers te lezen</div>
        )
      ) : (
        <div className="rounded-xl border border-neutral-700 overflow-hidden">
          <table className="w-full text-sm font-mono" data-testid="values-table">
            <thead className="bg-neutral-900/70 text-neutral-400 text-xs">
              <tr>
                <th className="px-3 py-2 text-left font-medium">#</th>
                <th className="px-3 py-2 text-left font-medium">Protocol</th>
                <th className="px-3 py-2 text-left font-medium">Data Model</th>
                <th className="px-3 py-2 text-left font-medium">Raw Hex</th>
                <th className="px-3 py-2 text-left font-medium">Int16</th>
                <th className="px-3 py-2 text-left font-medium">UInt16</th>
                <th className="px-3 py-2 text-left font-medium">
                  Float32 <HelpPopover text={FLOAT_HELP} />
                </th>
                <th className="px-3 py-2" />
              </tr>
            </thead>
            <tbody>
              {values.map((v, i) => {
                const hasNext = i + 1 < values.length;
                const open = hasNext && openRows.has(i);
                const next = hasNext ? values[i + 1] : 0;
                return (
                  <Fragment key={i}>
                    <tr className="border-t border-neutral-800 hover:bg-neutral-800/40" data-row={i}>
                      <td className="px-3 py-1.5 text-neutral-500">{i + 1}</td>
                      <td className="px-3 py-1.5 text-neutral-300">{start + i}</td>
                      <td className="px-3 py-1.5 text-neutral-500">{start + i + 1}</td>
                      <td className="px-3 py-1.5 text-blue-400">0x{hex4(v)}</td>
                      <td className="px-3 py-1.5 text-neutral-200">{toInt16(v)}</td>
                      <td className="px-3 py-1.5 text-neutral-200">{toUInt16(v)}</td>
                      <td className="px-3 py-1.5 text-green-400">
                        {hasNext ? formatFloat(decodeFloat32(v, next, detectByteOrder(v, next))) : '—'}
                      </td>
                      <td className="px-2 py-1.5 w-8">
                        {hasNext && (
                          <button
                            type="button"
                            aria-label="Byte-volgorde"
                            className="text-neutral-500 hover:text-white"
                            onClick={() => toggleRow(i)}
                          >
                            {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                          </button>
                        )}
                      </td>
                    </tr>
                    {open && (
                      <tr>
                        <td colSpan={8} className="px-3 py-2">
                          <ByteOrderVisualizer reg1={v} reg2={next} protoAddr={start + i} />
                        </td>
                      </tr>
                    )}
                  </Fragment>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      <div className="p-4 rounded-xl bg-neutral-900/50 border border-neutral-700" data-testid="write-section">
        <h3 className="flex items-center text-sm font-medium text-white mb-3">
          Schrijven <HelpPopover text={WRITE_HELP} />
        </h3>
        <div className="flex flex-wrap items-end gap-3">
          <div>
            <div className={LABEL}>Adres</div>
            <input
              aria-label="Adres"
              className={`${INPUT} w-24 font-mono`}
              value={writeAddrText}
              onChange={(e) => setWriteAddrText(e.target.value)}
            />
          </div>
          <div>
            <div className={LABEL}>Waarde</div>
            <input
              aria-label="Waarde"
              className={`${INPUT} w-32 font-mono`}
              value={writeValue}
              onChange={(e) => setWriteValue(e.target.value)}
            />
          </div>
          <div>
            <div className={LABEL}>Datatype</div>
            <select
              aria-label="Datatype"
              className={INPUT}
              value={writeType}
              onChange={(e) => setWriteType(e.target.value as WriteDataType)}
            >
              {WRITE_DATA_TYPES.map((t) => (
                <option key={t.value} value={t.value}>
                  {t.label}
                </option>
              ))}
            </select>
          </div>
          {writeType === 'Float32' && (
            <div>
              <div className={LABEL}>Byte Order</div>
              <select
                aria-label="Byte Order"
                className={INPUT}
                value={writeOrder}
                onChange={(e) => setWriteOrder(e.target.value as ByteOrder)}
              >
                {BYTE_ORDERS.map((o) => (
                  <option key={o} value={o}>
                    {o}
                  </option>
                ))}
              </select>
            </div>
          )}
          <button
            type="button"
            disabled={writing}
            className="flex items-center gap-1.5 px-4 py-1.5 rounded-lg text-sm text-white bg-[#FB923C] hover:bg-[#FDBA74] disabled:opacity-60"
            onClick={() => setConfirmOpen(true)}
          >
            {writing && <Loader2 size={14} className="animate-spin" />}
            Schrijf
          </button>
        </div>
        {writeError !== null && (
          <div className="mt-3 text-sm text-red-400" data-testid="write-error">
            {writeError}
          </div>
        )}
      </div>

      {confirmOpen && (
        <WriteConfirmDialog
          address={writeAddress}
          value={writeValue}
          dataType={writeType}
          byteOrder={writeOrder}
          device={device}
          slaveId={slaveId}
          onCancel={() => setConfirmOpen(false)}
          onConfirm={() => void confirmWrite()}
        />
      )}
    </div>
  );
}
