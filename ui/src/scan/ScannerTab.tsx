import { useEffect, useState } from 'react';
import { Grid3x3, Loader2, ScanSearch, Table2 } from 'lucide-react';
import { invoke } from '../bridge';
import { useConnectionStore } from '../connection/store';
import { useDemoStore } from '../frame/demo/store';
import { HelpPopover } from '../frame/help/HelpPopover';
import { barWidth, type RegisterScanError, type RegisterScanProgress } from './scanEvents';
import {
  BATCH_SIZES,
  groupDigits,
  progressLine,
  RANGE_PRESETS,
  SCAN_CODES,
  SCAN_FC_LABELS,
  scanArgs,
  ScanResults,
  scanTimeEstimate,
  type RegisterScanResult,
  type TableFilter,
  type TableSort,
} from './scannerLogic';
import { FIELD, RangeInputs, ScanButton } from './scanControls';
import { ScanHeatmap } from './ScanHeatmap';
import { ScanResultTable } from './ScanResultTable';
import { useScanRun } from './useScanRun';

const BATCH_HELP =
  'Hoeveel registers per verzoek worden gelezen. Grotere batches zijn sneller maar sommige apparaten ondersteunen maximaal 25 of 50 registers per keer.';
const VIEW_HELP =
  'De heatmap toont alle 65.536 mogelijke registeradressen als een grid. Gekleurde blokken zijn adressen waar het apparaat op reageert. Dit geeft je in een oogopslag een overzicht van welke adresgebieden het apparaat gebruikt.';

const LABEL = 'flex items-center text-xs text-neutral-400 mb-1';
const PRESET =
  'px-2.5 py-1 rounded-md text-xs text-neutral-300 border border-neutral-700 hover:text-white hover:border-neutral-500 disabled:opacity-50';

type ScanView = 'table' | 'heatmap';

export function ScannerTab() {
  const status = useConnectionStore((s) => s.status);
  const connectionType = useConnectionStore((s) => s.connectionType);
  const demoActive = useDemoStore((s) => s.active);

  const [codes, setCodes] = useState<ReadonlySet<number>>(() => new Set([3, 4]));
  const [startText, setStartText] = useState('0');
  const [endText, setEndText] = useState('999');
  const [batch, setBatch] = useState(100);
  const [progress, setProgress] = useState<Readonly<Record<number, RegisterScanProgress>>>({});
  // Filled in place as events arrive; `version` tells the views that it grew.
  const [data, setData] = useState(() => new ScanResults());
  const [version, setVersion] = useState(0);
  const [view, setView] = useState<ScanView>('table');
  const [sort, setSort] = useState<TableSort>({ key: 'address', ascending: true });
  const [filter, setFilter] = useState<TableFilter>({ fc: null, type: 'all', nonZero: false });
  const run = useScanRun();
  const { scanning } = run;

  const usable = status === 'connected' || demoActive;

  useEffect(() => {
    // Demo results fill an empty list when the tab opens in demo mode or demo mode comes on.
    if (!demoActive || scanning) return;
    setData((d) => (d.results.length > 0 ? d : ScanResults.from(useDemoStore.getState().scanResults)));
  }, [demoActive]);

  if (!usable) {
    return (
      <div className="flex flex-col items-center justify-center h-full text-neutral-500 gap-3" data-testid="scanner-offline">
        <ScanSearch size={40} className="text-neutral-600" />
        <div className="text-sm">Maak eerst verbinding via het Connect tabblad</div>
      </div>
    );
  }

  const start = () => {
    if (codes.size === 0 || scanning) return;
    const target = new ScanResults();
    setData(target);
    setProgress({});
    void run.start(
      ['scan_progress', 'scan_result', 'scan_error'],
      (events) => {
        let latest: Record<number, RegisterScanProgress> | null = null;
        for (const e of events) {
          if (e.event === 'scan_result') target.addResult(e.payload as RegisterScanResult);
          else if (e.event === 'scan_error') target.addException(e.payload as RegisterScanError);
          else {
            const p = e.payload as RegisterScanProgress;
            latest = { ...(latest ?? {}), [p.function_code]: p };
          }
        }
        if (latest !== null) {
          const changed = latest;
          setProgress((old) => ({ ...old, ...changed }));
        }
        setVersion((v) => v + 1);
      },
      'scan_registers',
      scanArgs(codes, startText, endText, batch),
    );
  };

  const toggleCode = (fc: number) =>
    setCodes((prev) => {
      const next = new Set(prev);
      if (next.has(fc)) next.delete(fc);
      else next.add(fc);
      return next;
    });

  const results = data.results;
  const progressCodes = Object.keys(progress)
    .map(Number)
    .sort((a, b) => a - b);

  return (
    <div className="space-y-4 max-w-5xl" data-testid="scanner">
      <div className="p-5 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-4">
        <div>
          <div className={LABEL}>
            Function Codes <HelpPopover topic="function-codes" />
          </div>
          <div className="grid grid-cols-2 gap-2">
            {SCAN_CODES.map((fc) => (
              <label key={fc} className="flex items-center gap-2 text-sm text-neutral-300 cursor-pointer select-none">
                <input type="checkbox" disabled={scanning} checked={codes.has(fc)} onChange={() => toggleCode(fc)} />
                {SCAN_FC_LABELS[fc]}
              </label>
            ))}
          </div>
        </div>

        <div className="flex flex-wrap items-end gap-6">
          <div>
            <div className={LABEL}>
              Adresbereik <HelpPopover topic="addressing" />
            </div>
            <div className="flex items-center gap-2">
              <RangeInputs
                labels={['Start adres', 'Eind adres']}
                start={startText}
                end={endText}
                onStart={setStartText}
                onEnd={setEndText}
                disabled={scanning}
                width="w-24"
              />
              {RANGE_PRESETS.map((p) => (
                <button
                  key={p.label}
                  type="button"
                  className={PRESET}
                  disabled={scanning}
                  onClick={() => {
                    setStartText(String(p.start));
                    setEndText(String(p.end));
                  }}
                >
                  {p.label}
                </button>
              ))}
            </div>
          </div>
          <div>
            <div className={LABEL}>
              Batch <HelpPopover text={BATCH_HELP} />
            </div>
            <select
              aria-label="Batch"
              className={FIELD}
              disabled={scanning}
              value={batch}
              onChange={(e) => setBatch(Number(e.target.value))}
            >
              {BATCH_SIZES.map((b) => (
                <option key={b} value={b}>
                  {b}
                </option>
              ))}
            </select>
          </div>
        </div>

        <div className="flex items-center gap-4">
          <ScanButton
            scanning={scanning}
            onStart={start}
            onStop={() => {
              invoke('stop_register_scan', {}).catch(() => {});
            }}
            startColors="bg-[#3B82F6] hover:bg-[#60A5FA] disabled:hover:bg-[#3B82F6]"
            disabled={codes.size === 0}
          />
          <HelpPopover topic="register-scanner" />
          {!scanning && codes.size > 0 && (
            <span className="text-xs text-neutral-400" data-testid="scan-estimate">
              Geschatte scantijd: {scanTimeEstimate(startText, endText, batch, codes.size, connectionType)}
            </span>
          )}
        </div>

        {run.error !== null && (
          <div className="text-sm text-red-400 break-words" data-testid="scan-error">
            {run.error}
          </div>
        )}
      </div>

      {progressCodes.length > 0 && (
        <div className="p-4 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-3" data-testid="scan-progress">
          {progressCodes.map((fc) => (
            <div key={fc} className="space-y-1">
              <div className="flex items-center gap-2 text-sm text-neutral-300" data-fc={fc}>
                <span>{progressLine(progress[fc])}</span>
                {scanning && <Loader2 size={12} className="animate-spin text-neutral-500" />}
              </div>
              <div className="h-1.5 rounded-full bg-neutral-800 overflow-hidden">
                <div className="h-full rounded-full bg-[#3B82F6]" style={{ width: `${barWidth(progress[fc].percent)}%` }} />
              </div>
            </div>
          ))}
          <div className="flex items-baseline gap-2">
            <span className="text-3xl font-semibold text-white" data-testid="scan-count">
              {groupDigits(results.length)}
            </span>
            <span className="text-sm text-neutral-400">registers gevonden</span>
          </div>
        </div>
      )}

      {results.length > 0 && (
        <div className="space-y-3">
          <div className="flex items-center gap-2">
            {(
              [
                ['table', 'Tabel', <Table2 key="t" size={14} />],
                ['heatmap', 'Heatmap', <Grid3x3 key="h" size={14} />],
              ] as const
            ).map(([v, label, icon]) => (
              <button
                key={v}
                type="button"
                aria-pressed={view === v}
                className={`flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm ${
                  view === v ? 'bg-neutral-700 text-white' : 'text-neutral-400 hover:text-white'
                }`}
                onClick={() => setView(v)}
              >
                {icon} {label}
              </button>
            ))}
            <HelpPopover text={VIEW_HELP} />
          </div>
          {view === 'table' ? (
            <ScanResultTable
              data={data}
              version={version}
              filter={filter}
              onFilter={setFilter}
              sort={sort}
              onSort={setSort}
            />
          ) : (
            <ScanHeatmap data={data} version={version} startText={startText} endText={endText} />
          )}
        </div>
      )}

      {!scanning && results.length === 0 && progressCodes.length === 0 && (
        <div className="text-sm text-neutral-500 py-6 text-center" data-testid="scanner-hint">
          Selecteer function codes en klik &quot;Start Scan&quot;
        </div>
      )}
    </div>
  );
}
