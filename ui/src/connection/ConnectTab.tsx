import { Fragment, useCallback, useEffect, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { Cable, Download, Loader2, MoreVertical, Network, RefreshCw, Save, Trash2, Upload } from 'lucide-react';
import { invoke } from '../bridge';
import { HelpPopover } from '../frame/help/HelpPopover';
import { StatusSparkline } from '../frame/StatusSparkline';
import {
  applyProfile,
  BAUD_RATES,
  fieldNotes,
  formFromLink,
  INITIAL_FORM,
  MODE_COLORS,
  PARITIES,
  profileSubline,
  quickTestRows,
  saveRecord,
  statusText,
  STOP_BITS,
  suggestedIp,
  type ConnectForm,
  type ConnectionProfile,
  type ConnectMode,
} from './connectLogic';
import { textToNumber } from './explorerLogic';
import { errorText, useConnectionStore } from './store';
import { useSerialPorts } from './useSerialPorts';

const LABEL = 'flex items-center text-xs text-neutral-400 mb-1';
const INPUT =
  'w-full px-2.5 py-1.5 rounded-lg bg-neutral-900 border border-neutral-700 text-sm text-neutral-100 focus:outline-none focus:border-blue-500 disabled:opacity-50 aria-[invalid=true]:border-red-500';
const FIELD_NOTE = 'mt-1 text-[11px]';

/**
 * A red text where something went wrong: beside a field that keeps "Connect" disabled, or in
 * the box, form or row where a profile command failed.
 */
function RedNote({ text, testId, className = 'text-xs' }: { text?: string | null; testId: string; className?: string }) {
  if (text === undefined || text === null) return null;
  return (
    <div className={`${className} text-red-400 break-words`} data-testid={testId}>
      {text}
    </div>
  );
}

/** Where a profile command failed: its form, its box or the row of its profile. */
type ProfileFailure = { at: string; text: string } | null;
const PORT_HELP = 'De standaard Modbus TCP poort is 502. Sommige apparaten gebruiken een andere poort.';
const STOP_HELP = 'Aantal stop bits. Standaard 1. Gebruik 2 alleen als het apparaat dit vereist.';
const ASCII_NOTE =
  'Modbus ASCII is langzamer dan RTU maar makkelijker handmatig te debuggen. Gebruik RTU tenzij je apparaat specifiek ASCII vereist.';

const MODES: ReadonlyArray<{ mode: ConnectMode; label: string }> = [
  { mode: 'tcp', label: 'TCP' },
  { mode: 'rtu', label: 'RTU' },
  { mode: 'ascii', label: 'ASCII' },
];

/** Rejects with the platform's text when the clipboard refuses the text. */
async function copyText(text: string): Promise<void> {
  if (!navigator.clipboard) throw new Error('Clipboard not available');
  await navigator.clipboard.writeText(text);
}

export function ConnectTab() {
  const store = useConnectionStore(
    useShallow((s) => ({
      status: s.status,
      connectionType: s.connectionType,
      ip: s.ip,
      port: s.port,
      portName: s.portName,
      baudRate: s.baudRate,
      parity: s.parity,
      stopBits: s.stopBits,
      slaveId: s.slaveId,
      connectionId: s.connectionId,
      error: s.error,
    })),
  );
  const connected = store.status === 'connected';
  const busy = connected || store.status === 'connecting';

  // While a link is connected the form shows its settings, however it was opened, so what the
  // status line names is what "Opslaan als profiel" saves.
  const [form, setForm] = useState<ConnectForm>(() => (connected ? formFromLink(INITIAL_FORM, store) : INITIAL_FORM));
  const currentLink = connected ? store.connectionId : null;
  const storeRef = useRef(store);
  storeRef.current = store;
  const [ownIp, setOwnIp] = useState<string | null>(null);
  const [profiles, setProfiles] = useState<ConnectionProfile[]>([]);
  const [testValues, setTestValues] = useState<number[] | null>(null);
  const [testError, setTestError] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  const [saveName, setSaveName] = useState('');
  const [importOpen, setImportOpen] = useState(false);
  const [importText, setImportText] = useState('');
  const [menuId, setMenuId] = useState<string | null>(null);
  const [hoverConnect, setHoverConnect] = useState(false);
  const [profileFailure, setProfileFailure] = useState<ProfileFailure>(null);
  const failureAt = (at: string) => (profileFailure?.at === at ? profileFailure.text : null);
  const testResult = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (currentLink === null) return;
    setForm((f) => formFromLink(f, storeRef.current));
    // A quick test of an earlier link says nothing about this one.
    setTestValues(null);
    setTestError(null);
  }, [currentLink]);

  // The quick test's answer (table or error) may lie below the fold.
  useEffect(() => {
    if (testValues !== null || testError !== null) testResult.current?.scrollIntoView?.({ block: 'nearest' });
  }, [testValues, testError]);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const update = (patch: Partial<ConnectForm>) => setForm((f) => ({ ...f, ...patch }));

  // Later answers win over late answers of older calls.
  const issued = useRef(0);
  const applied = useRef(0);
  const loadProfiles = useCallback(async () => {
    const ticket = ++issued.current;
    try {
      const list = await invoke<ConnectionProfile[]>('list_profiles', {});
      if (!mounted.current || ticket < applied.current || !Array.isArray(list)) return;
      applied.current = ticket;
      setProfiles(list);
    } catch {
      // The list stays as it was.
    }
  }, []);

  useEffect(() => {
    invoke<string>('get_local_ip', {}).then(
      (addr) => {
        if (mounted.current && typeof addr === 'string') setOwnIp(addr);
      },
      () => {},
    );
    void loadProfiles();
  }, [loadProfiles]);

  const { ports, listing, refresh: refreshPorts } = useSerialPorts((first) =>
    setForm((f) => (f.portName === '' ? { ...f, portName: first } : f)),
  );

  useEffect(() => {
    if (form.mode !== 'tcp') void refreshPorts();
  }, [form.mode, refreshPorts]);

  const notes = fieldNotes(form);
  const formValid = Object.keys(notes).length === 0;

  const connect = () => {
    if (!formValid) return;
    const s = useConnectionStore.getState();
    const slaveId = textToNumber(form.slaveText);
    if (form.mode === 'tcp') void s.connectTcp(form.ipText, textToNumber(form.portText), slaveId);
    else {
      const fn = form.mode === 'rtu' ? s.connectRtu : s.connectAscii;
      void fn(form.portName, form.baudRate, 8, form.parity, form.stopBits, slaveId);
    }
  };

  const disconnect = async () => {
    await useConnectionStore.getState().disconnectAll();
    if (!mounted.current) return;
    setTestValues(null);
    setTestError(null);
  };

  const quickTest = async () => {
    setTestValues(null);
    setTestError(null);
    setTesting(true);
    try {
      const list = await useConnectionStore.getState().readRegisters(3, 0, 10);
      if (mounted.current) setTestValues(list);
    } catch (err) {
      if (mounted.current) setTestError(errorText(err));
    } finally {
      if (mounted.current) setTesting(false);
    }
  };

  const save = async () => {
    const name = saveName.trim();
    if (name === '') return;
    setProfileFailure(null);
    try {
      await invoke('save_profile', { profile: saveRecord(name, form) });
    } catch (err) {
      if (mounted.current) setProfileFailure({ at: 'save', text: errorText(err) });
      return;
    }
    if (!mounted.current) return;
    setSaveOpen(false);
    setSaveName('');
    void loadProfiles();
  };

  const importProfile = async () => {
    const json = importText.trim();
    if (json === '') return;
    setProfileFailure(null);
    try {
      await invoke('import_profile', { json });
    } catch (err) {
      if (mounted.current) setProfileFailure({ at: 'import', text: errorText(err) });
      return;
    }
    if (!mounted.current) return;
    setImportOpen(false);
    setImportText('');
    void loadProfiles();
  };

  const exportProfile = async (id: string) => {
    setProfileFailure(null);
    try {
      const text = await invoke<string>('export_profile', { id });
      await copyText(String(text));
    } catch (err) {
      if (mounted.current) setProfileFailure({ at: `row:${id}`, text: errorText(err) });
    } finally {
      if (mounted.current) setMenuId(null);
    }
  };

  const deleteProfile = async (id: string) => {
    let ok = false;
    setProfileFailure(null);
    try {
      await invoke('delete_profile', { id });
      ok = true;
    } catch (err) {
      if (mounted.current) setProfileFailure({ at: `row:${id}`, text: errorText(err) });
    } finally {
      if (mounted.current) setMenuId(null);
    }
    if (ok && mounted.current) void loadProfiles();
  };

  const suggestion = ownIp !== null ? suggestedIp(ownIp) : null;
  const colors = MODE_COLORS[form.mode];

  return (
    <div className="max-w-xl space-y-5" data-testid="connect">
      {profiles.length > 0 && (
        <section data-testid="profile-list">
          <h3 className="text-sm font-medium text-white mb-2">Profielen</h3>
          <div className="space-y-1">
            {profiles.map((p) => {
              const serial = p.conn_type === 'rtu';
              const Icon = serial ? Cable : Network;
              return (
                <Fragment key={p.id}>
                  <div
                    data-profile={p.id}
                    className={`group relative flex items-center gap-3 px-3 py-2 rounded-lg bg-neutral-900/50 border border-neutral-700 ${
                      busy ? 'cursor-default' : 'cursor-pointer hover:bg-neutral-700/40'
                    }`}
                    onClick={() => {
                      const st = useConnectionStore.getState().status;
                      if (st !== 'connected' && st !== 'connecting') setForm((f) => applyProfile(f, p));
                    }}
                  >
                    <Icon size={16} className="shrink-0" style={{ color: serial ? '#FB923C' : '#3B82F6' }} />
                    <div className="min-w-0 flex-1">
                      <div className="text-sm text-neutral-200 truncate">{String(p.name)}</div>
                      <div className="text-xs text-neutral-500 font-mono whitespace-pre">{profileSubline(p)}</div>
                    </div>
                    <button
                      type="button"
                      aria-label="Profielmenu"
                      className="opacity-0 group-hover:opacity-100 focus:opacity-100 text-neutral-400 hover:text-white p-1"
                      onClick={(e) => {
                        e.stopPropagation();
                        setMenuId((m) => (m === p.id ? null : p.id));
                      }}
                    >
                      <MoreVertical size={14} />
                    </button>
                    {menuId === p.id && (
                      <div
                        className="absolute right-2 top-9 z-20 w-40 py-1 rounded-lg border border-neutral-600 shadow-xl"
                        style={{ backgroundColor: '#171717' }}
                        onClick={(e) => e.stopPropagation()}
                        role="menu"
                      >
                        <button
                          type="button"
                          role="menuitem"
                          className="flex w-full items-center gap-2 px-3 py-1.5 text-xs text-neutral-300 hover:bg-neutral-800"
                          onClick={() => void exportProfile(p.id)}
                        >
                          <Download size={12} /> Export JSON
                        </button>
                        <button
                          type="button"
                          role="menuitem"
                          className="flex w-full items-center gap-2 px-3 py-1.5 text-xs text-red-400 hover:bg-neutral-800"
                          onClick={() => void deleteProfile(p.id)}
                        >
                          <Trash2 size={12} /> Verwijder
                        </button>
                      </div>
                    )}
                  </div>
                  <RedNote text={failureAt(`row:${p.id}`)} testId="profile-error" className="text-xs px-3" />
                </Fragment>
              );
            })}
          </div>
        </section>
      )}

      <div>
        {!importOpen ? (
          <button
            type="button"
            className="flex items-center gap-1 text-xs text-blue-400 hover:text-blue-300"
            onClick={() => setImportOpen(true)}
          >
            <Upload size={12} /> Importeer profiel
          </button>
        ) : (
          <div className="p-3 rounded-lg bg-neutral-900/50 border border-neutral-700 space-y-2" data-testid="import-box">
            <label className="block text-xs text-neutral-400">Plak profiel JSON:</label>
            <textarea
              aria-label="Plak profiel JSON:"
              rows={4}
              className={`${INPUT} font-mono text-xs`}
              value={importText}
              onChange={(e) => setImportText(e.target.value)}
            />
            <RedNote text={failureAt('import')} testId="import-error" />
            <div className="flex gap-2">
              <button
                type="button"
                className="px-3 py-1 rounded-lg text-xs text-white bg-blue-500 hover:bg-blue-400"
                onClick={() => void importProfile()}
              >
                Importeer
              </button>
              <button
                type="button"
                className="px-3 py-1 rounded-lg text-xs text-neutral-300 bg-neutral-700 hover:bg-neutral-600"
                onClick={() => {
                  setImportOpen(false);
                  setImportText('');
                  setProfileFailure(null);
                }}
              >
                Annuleren
              </button>
            </div>
          </div>
        )}
      </div>

      <div className="flex items-center gap-2" data-testid="connect-status">
        <StatusSparkline status={connected ? 'online' : 'offline'} />
        <span className={`text-sm ${connected ? 'text-green-400' : 'text-neutral-400'}`}>{statusText(store)}</span>
      </div>

      <div className="p-5 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-4">
        <h2 className="flex items-center text-base font-medium text-white">
          Verbinding configureren <HelpPopover topic="what-is-modbus" />
        </h2>

        <div>
          <div className="flex items-center gap-2">
            {MODES.map(({ mode, label }) => {
              const chosen = form.mode === mode;
              return (
                <button
                  key={mode}
                  type="button"
                  aria-pressed={chosen}
                  className={`px-4 py-1.5 rounded-lg text-sm border transition-colors ${
                    chosen ? 'text-white border-transparent' : 'text-neutral-400 border-neutral-700 hover:text-neutral-200'
                  } ${busy ? 'opacity-50 cursor-not-allowed' : ''}`}
                  style={chosen ? { backgroundColor: MODE_COLORS[mode].base } : undefined}
                  onClick={() => {
                    if (!busy) update({ mode });
                  }}
                >
                  {label}
                </button>
              );
            })}
            <HelpPopover topic="tcp-vs-rtu" />
          </div>
          {form.mode === 'ascii' && <p className="mt-2 text-xs text-purple-300">{ASCII_NOTE}</p>}
        </div>

        {form.mode === 'tcp' ? (
          <div className="grid grid-cols-[1fr_120px] gap-3">
            <div>
              <div className={LABEL}>
                IP Adres <HelpPopover topic="tcp-vs-rtu" />
                {ownIp !== null && (
                  <button
                    type="button"
                    disabled={busy}
                    className="ml-auto px-1.5 py-0.5 rounded text-[10px] text-blue-400 bg-blue-500/10 hover:bg-blue-500/20 disabled:opacity-50"
                    onClick={() => {
                      if (suggestion !== null) update({ ipText: suggestion });
                    }}
                  >
                    {' Mijn IP: '}
                    {ownIp}
                  </button>
                )}
              </div>
              <input
                aria-label="IP Adres"
                className={`${INPUT} font-mono`}
                disabled={busy}
                value={form.ipText}
                onChange={(e) => update({ ipText: e.target.value })}
              />
            </div>
            <div>
              <div className={LABEL}>
                Poort <HelpPopover text={PORT_HELP} />
              </div>
              <input
                aria-label="Poort"
                aria-invalid={notes.port !== undefined}
                className={`${INPUT} font-mono`}
                disabled={busy}
                value={form.portText}
                onChange={(e) => update({ portText: e.target.value })}
              />
              <RedNote text={notes.port} testId="port-note" className={FIELD_NOTE} />
            </div>
          </div>
        ) : (
          <div className="grid grid-cols-2 gap-3">
            <div className="col-span-2">
              <div className={LABEL}>
                COM Poort <HelpPopover topic="com-port" />
              </div>
              <div className="flex gap-2">
                <select
                  aria-label="COM Poort"
                  className={INPUT}
                  disabled={busy}
                  value={form.portName}
                  onChange={(e) => update({ portName: e.target.value })}
                >
                  {ports.length === 0 && <option value="">Geen poorten gevonden</option>}
                  {ports.map((p) => (
                    <option key={p.name} value={p.name}>
                      {p.description ? `${String(p.name)} — ${String(p.description)}` : String(p.name)}
                    </option>
                  ))}
                  {/* A port loaded from a profile stays visible even when it is not listed now. */}
                  {form.portName !== '' && !ports.some((p) => p.name === form.portName) && (
                    <option value={form.portName}>{form.portName}</option>
                  )}
                </select>
                <button
                  type="button"
                  aria-label="Poorten vernieuwen"
                  disabled={listing || busy}
                  className="px-2 rounded-lg border border-neutral-700 text-neutral-400 hover:text-white disabled:opacity-50"
                  onClick={() => void refreshPorts()}
                >
                  <RefreshCw size={14} className={listing ? 'animate-spin' : ''} />
                </button>
              </div>
            </div>
            <div>
              <div className={LABEL}>
                Baudrate <HelpPopover topic="baud-rate" />
              </div>
              <select
                aria-label="Baudrate"
                className={INPUT}
                disabled={busy}
                value={form.baudRate}
                onChange={(e) => update({ baudRate: Number(e.target.value) })}
              >
                {(BAUD_RATES.includes(form.baudRate) ? BAUD_RATES : [...BAUD_RATES, form.baudRate]).map((b) => (
                  <option key={b} value={b}>
                    {b}
                  </option>
                ))}
              </select>
              <RedNote text={notes.baud} testId="baud-note" className={FIELD_NOTE} />
            </div>
            <div>
              <div className={LABEL}>
                Parity <HelpPopover topic="parity" />
              </div>
              <select
                aria-label="Parity"
                className={INPUT}
                disabled={busy}
                value={form.parity}
                onChange={(e) => update({ parity: e.target.value })}
              >
                {(PARITIES.includes(form.parity) ? PARITIES : [...PARITIES, form.parity]).map((p) => (
                  <option key={p} value={p}>
                    {p}
                  </option>
                ))}
              </select>
            </div>
            <div>
              <div className={LABEL}>
                Stop Bits <HelpPopover text={STOP_HELP} />
              </div>
              <select
                aria-label="Stop Bits"
                className={INPUT}
                disabled={busy}
                value={form.stopBits}
                onChange={(e) => update({ stopBits: Number(e.target.value) })}
              >
                {(STOP_BITS.includes(form.stopBits) ? STOP_BITS : [...STOP_BITS, form.stopBits]).map((s) => (
                  <option key={s} value={s}>
                    {s}
                  </option>
                ))}
              </select>
            </div>
          </div>
        )}

        <div>
          <div className="w-32">
            <div className={LABEL}>
              Slave ID <HelpPopover topic="slave-id" />
            </div>
            <input
              aria-label="Slave ID"
              aria-invalid={notes.slave !== undefined}
              className={`${INPUT} font-mono`}
              disabled={busy}
              value={form.slaveText}
              onChange={(e) => update({ slaveText: e.target.value })}
            />
          </div>
          <RedNote text={notes.slave} testId="slave-note" className={FIELD_NOTE} />
        </div>

        {connected ? (
          <button
            type="button"
            className="w-full py-2 rounded-lg text-sm text-white bg-neutral-700 hover:bg-neutral-600"
            onClick={() => void disconnect()}
          >
            Disconnect
          </button>
        ) : (
          <button
            type="button"
            disabled={store.status === 'connecting' || !formValid}
            className="w-full flex items-center justify-center gap-2 py-2 rounded-lg text-sm text-white disabled:opacity-70 disabled:cursor-not-allowed"
            style={{
              backgroundColor: hoverConnect && store.status !== 'connecting' && formValid ? colors.hover : colors.base,
            }}
            onMouseEnter={() => setHoverConnect(true)}
            onMouseLeave={() => setHoverConnect(false)}
            onClick={connect}
          >
            {store.status === 'connecting' ? (
              <>
                <Loader2 size={14} className="animate-spin" /> Verbinden...
              </>
            ) : (
              'Connect'
            )}
          </button>
        )}

        {connected &&
          (!saveOpen ? (
            <button
              type="button"
              className="flex items-center gap-1 text-xs text-blue-400 hover:text-blue-300"
              onClick={() => setSaveOpen(true)}
            >
              <Save size={12} /> Opslaan als profiel
            </button>
          ) : (
            <div data-testid="save-form">
              <div className="flex gap-2">
                <input
                  aria-label="Profielnaam"
                  className={INPUT}
                  placeholder="Profielnaam, bijv. Eastron via TCP"
                  value={saveName}
                  onChange={(e) => setSaveName(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') void save();
                  }}
                />
                <button
                  type="button"
                  className="px-3 rounded-lg text-xs text-white bg-blue-500 hover:bg-blue-400"
                  onClick={() => void save()}
                >
                  Opslaan
                </button>
                <button
                  type="button"
                  className="px-3 rounded-lg text-xs text-neutral-300 bg-neutral-700 hover:bg-neutral-600"
                  onClick={() => {
                    setSaveOpen(false);
                    setProfileFailure(null);
                  }}
                >
                  Annuleer
                </button>
              </div>
              <RedNote text={failureAt('save')} testId="save-error" className="text-xs mt-2" />
            </div>
          ))}

        {store.error !== null && (
          <div className="text-sm text-red-400 break-words" data-testid="connect-error">
            {store.error}
          </div>
        )}
      </div>

      {connected && (
        <div className="p-5 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-3" data-testid="quick-test">
          <h3 className="flex items-center text-sm font-medium text-white">
            Quick Test <HelpPopover topic="function-codes" />
          </h3>
          <button
            type="button"
            disabled={testing}
            className="flex items-center gap-2 px-3 py-1.5 rounded-lg text-sm text-white bg-neutral-700 hover:bg-neutral-600 disabled:opacity-60"
            onClick={() => void quickTest()}
          >
            {testing && <Loader2 size={14} className="animate-spin" />}
            Test: lees eerste 10 holding registers
          </button>
          <div ref={testResult} className="empty:hidden" data-testid="quick-test-result">
            {testError !== null && <div className="text-sm text-red-400 break-words">{testError}</div>}
            {testValues !== null && (
              <table className="w-full text-sm font-mono">
                <thead className="text-xs text-neutral-500">
                  <tr>
                    <th className="text-left py-1 font-medium">Adres</th>
                    <th className="text-left py-1 font-medium">Raw Hex</th>
                    <th className="text-left py-1 font-medium">Decimaal</th>
                  </tr>
                </thead>
                <tbody>
                  {quickTestRows(testValues).map((r) => (
                    <tr key={r.address} className="border-t border-neutral-800">
                      <td className="py-1 text-neutral-500">{r.address}</td>
                      <td className="py-1 text-blue-400">{r.hex}</td>
                      <td className="py-1 text-neutral-200">{r.decimal}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
