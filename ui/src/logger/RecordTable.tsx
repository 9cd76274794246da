import { useState } from 'react';
import { fcText, formatClock, rawText, valueText, type LogEntry } from './loggerLogic';

// Rows have one fixed height, so only those in (or near) the scrolled window are drawn:
// two thousand rows laid out at once would hold the page for a long moment.
const ROW_PX = 24;
const VIEW_PX = 480;
const OVERSCAN = 12;
const TH = 'px-3 py-2 text-left font-medium text-neutral-400';

export function RecordTable({ records }: { records: readonly LogEntry[] }) {
  const [scrollTop, setScrollTop] = useState(0);
  const first = Math.max(0, Math.floor(scrollTop / ROW_PX) - OVERSCAN);
  const last = Math.min(records.length, Math.ceil((scrollTop + VIEW_PX) / ROW_PX) + OVERSCAN);

  return (
    <div
      className="overflow-auto rounded-xl bg-neutral-900/50 border border-neutral-700"
      style={{ maxHeight: VIEW_PX }}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
    >
      <table
        className="w-full table-fixed text-xs font-mono [&_td]:px-3 [&_td]:truncate"
        data-testid="session-table"
        data-rows={records.length}
      >
        <thead className="sticky top-0 bg-neutral-900">
          <tr>
            <th className={TH}>Tijd</th>
            <th className={TH}>Adres</th>
            <th className={TH}>FC</th>
            <th className={`${TH} w-1/4`}>Label</th>
            <th className={TH}>Raw</th>
            <th className={TH}>Waarde</th>
          </tr>
        </thead>
        <tbody>
          {first > 0 && <tr aria-hidden="true" style={{ height: first * ROW_PX }} />}
          {records.slice(first, last).map((r, k) => (
            <tr
              key={first + k}
              data-index={first + k}
              className="border-t border-neutral-800 text-neutral-200"
              style={{ height: ROW_PX }}
            >
              <td>{formatClock(r.timestamp)}</td>
              <td>{r.address}</td>
              <td>{fcText(r.fc)}</td>
              <td>{r.label}</td>
              <td>{rawText(r.raw_value)}</td>
              <td>{valueText(r.interpreted_value)}</td>
            </tr>
          ))}
          {last < records.length && <tr aria-hidden="true" style={{ height: (records.length - last) * ROW_PX }} />}
        </tbody>
      </table>
    </div>
  );
}
