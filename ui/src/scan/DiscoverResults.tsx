// The found devices of the Discover tab, one row each, with a connect button.
import { HelpPopover } from '../frame/help/HelpPopover';
import { StatusSparkline } from '../frame/StatusSparkline';
import { useConnectionStore } from '../connection/store';
import { EXCEPTION_EXPLANATIONS, exceptionText, rtuConnectArgs, type DiscoverForm, type DiscoverMode } from './discoverLogic';
import type { NetworkScanResult, SlaveScanResult } from './scanEvents';

const TH = 'px-3 py-2 text-left font-medium';
const TD = 'px-3 py-1.5';

function ScanStatus({ exceptionCode }: { exceptionCode: number | null }) {
  const warn = exceptionCode !== null && exceptionCode !== undefined;
  return (
    <span className="flex items-center gap-2">
      <StatusSparkline status={warn ? 'warning' : 'online'} />
      <span className={warn ? 'text-yellow-400' : 'text-green-400'}>{warn ? 'Exception' : 'Online'}</span>
    </span>
  );
}

function ScanResultConnectButton({ onConnect }: { onConnect: () => void }) {
  return (
    <button
      type="button"
      className="px-2.5 py-1 rounded-md text-xs text-white bg-neutral-700 hover:bg-neutral-600"
      onClick={onConnect}
    >
      Verbinden
    </button>
  );
}

function TcpScanResultRow({ row }: { row: NetworkScanResult }) {
  return (
    <tr className="border-t border-neutral-800" data-ip={row.ip}>
      <td className={`${TD} font-mono text-neutral-200`}>{row.ip}</td>
      <td className={`${TD} font-mono text-neutral-400`}>{row.port}</td>
      <td className={TD}>
        <ScanStatus exceptionCode={row.exception_code} />
      </td>
      <td className={`${TD} font-mono text-neutral-400`}>{row.response_time_ms}ms</td>
      <td className={TD}>
        <ScanResultConnectButton
          onConnect={() => void useConnectionStore.getState().connectTcp(row.ip, row.port, row.slave_id)}
        />
      </td>
    </tr>
  );
}

function RtuScanResultRow({ row, form }: { row: SlaveScanResult; form: DiscoverForm }) {
  const code = row.exception_code;
  return (
    <tr className="border-t border-neutral-800" data-slave={row.slave_id}>
      <td className={`${TD} font-mono text-neutral-200`}>{row.slave_id}</td>
      <td className={TD}>
        <ScanStatus exceptionCode={code} />
      </td>
      <td className={`${TD} font-mono text-neutral-400`}>{row.response_time_ms}ms</td>
      <td className={`${TD} text-neutral-300`}>
        {code === null || code === undefined ? (
          '—'
        ) : (
          <span className="flex items-center">
            {exceptionText(code)}
            {EXCEPTION_EXPLANATIONS[code] !== undefined && <HelpPopover text={EXCEPTION_EXPLANATIONS[code]} />}
          </span>
        )}
      </td>
      <td className={TD}>
        <ScanResultConnectButton
          onConnect={() => {
            const args = rtuConnectArgs(form, row.slave_id);
            if (args) void useConnectionStore.getState().connectRtu(...args);
          }}
        />
      </td>
    </tr>
  );
}

export function DiscoverResults({
  mode,
  tcp,
  rtu,
  form,
}: {
  mode: DiscoverMode;
  tcp: NetworkScanResult[];
  rtu: SlaveScanResult[];
  form: DiscoverForm;
}) {
  return (
    <div className="rounded-xl border border-neutral-700 overflow-hidden">
      <table className="w-full text-sm" data-testid="discover-results">
        <thead className="bg-neutral-900/70 text-neutral-400 text-xs">
          {mode === 'tcp' ? (
            <tr>
              <th className={TH}>IP Adres</th>
              <th className={TH}>Poort</th>
              <th className={TH}>Status</th>
              <th className={TH}>Reactietijd</th>
              <th className={TH}>Actie</th>
            </tr>
          ) : (
            <tr>
              <th className={TH}>Slave ID</th>
              <th className={TH}>Status</th>
              <th className={TH}>Reactietijd</th>
              <th className={TH}>Exception</th>
              <th className={TH}>Actie</th>
            </tr>
          )}
        </thead>
        <tbody>
          {mode === 'tcp'
            ? tcp.map((r, i) => <TcpScanResultRow key={i} row={r} />)
            : rtu.map((r, i) => <RtuScanResultRow key={i} row={r} form={form} />)}
        </tbody>
      </table>
    </div>
  );
}
