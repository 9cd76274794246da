// The Scanner's result table: filters, sortable headers, and only the rows in view drawn.
import { useMemo, useRef, useState } from 'react';
import { hex4 } from '../connection/decoders';
import { HelpPopover } from '../frame/help/HelpPopover';
import {
  dataModelAddress,
  hintColor,
  isSecondHalf,
  nextSort,
  pairText,
  rowWindow,
  SCAN_CODES,
  shortName,
  sortMark,
  TableRowCache,
  TYPE_FILTERS,
  type ScanResults,
  type SortKey,
  type TableFilter,
  type TableSort,
} from './scannerLogic';

const FILTER_HELP =
  'De scanner probeert automatisch te raden welk datatype een register bevat. Dit is een schatting op basis van de ruwe waarden. Controleer altijd met de apparaat-documentatie.';
const SELECT =
  'px-2.5 py-1.5 rounded-lg bg-neutral-900 border border-neutral-700 text-sm text-neutral-100 focus:outline-none focus:border-blue-500';
const ROW_HEIGHT = 28;
const VIEWPORT = 448;

const collator = new Intl.Collator();

const COLUMNS: ReadonlyArray<{ label: string; key?: SortKey }> = [
  { label: 'FC', key: 'fc' },
  { label: 'P. Addr', key: 'address' },
  { label: 'D. Addr' },
  { label: 'Raw Hex' },
  { label: 'Waarde', key: 'value' },
  { label: 'Type Hint', key: 'hint' },
  { label: 'Byte Order' },
];

export function ScanResultTable({
  data,
  version,
  filter,
  onFilter,
  sort,
  onSort,
}: {
  data: ScanResults;
  /** Grows whenever `data` received more; `data` itself is filled in place. */
  version: number;
  filter: TableFilter;
  onFilter: (f: TableFilter) => void;
  sort: TableSort;
  onSort: (s: TableSort) => void;
}) {
  const [scrollTop, setScrollTop] = useState(0);
  const cache = useRef(new TableRowCache());
  const rows = useMemo(
    () => cache.current.rows(data, filter, sort, collator.compare),
    // `version` stands for the growth of `data`, which is filled in place.
    [data, version, filter, sort],
  );
  const win = rowWindow(scrollTop, VIEWPORT, ROW_HEIGHT, rows.length);

  return (
    <div className="space-y-3">
      <div className="flex flex-wrap items-center gap-3 text-sm">
        <select
          aria-label="Filter FC"
          className={SELECT}
          value={filter.fc ?? ''}
          onChange={(e) => onFilter({ ...filter, fc: e.target.value === '' ? null : Number(e.target.value) })}
        >
          <option value="">Alle FC</option>
          {SCAN_CODES.map((fc) => (
            <option key={fc} value={fc}>
              {shortName(fc)}
            </option>
          ))}
        </select>
        <select
          aria-label="Filter type"
          className={SELECT}
          value={filter.type}
          onChange={(e) => onFilter({ ...filter, type: e.target.value })}
        >
          {TYPE_FILTERS.map((t) => (
            <option key={t} value={t}>
              {t === 'all' ? 'Alle types' : t}
            </option>
          ))}
        </select>
        <label className="flex items-center gap-2 text-neutral-300 cursor-pointer select-none">
          <input
            type="checkbox"
            checked={filter.nonZero}
            onChange={(e) => onFilter({ ...filter, nonZero: e.target.checked })}
          />
          Non-zero
        </label>
        <HelpPopover text={FILTER_HELP} />
      </div>

      <div
        className="rounded-xl border border-neutral-700 overflow-auto"
        style={{ maxHeight: VIEWPORT + ROW_HEIGHT }}
        onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
        data-testid="scan-table-scroll"
      >
        <table className="w-full text-sm font-mono" data-testid="scan-table" data-rows={rows.length}>
          <thead className="text-neutral-400 text-xs">
            <tr style={{ height: ROW_HEIGHT }}>
              {COLUMNS.map((c) => (
                <th
                  key={c.label}
                  className={`sticky top-0 z-10 bg-neutral-900 px-3 text-left font-medium whitespace-nowrap ${
                    c.key ? 'cursor-pointer select-none hover:text-white' : ''
                  }`}
                  onClick={c.key ? () => onSort(nextSort(sort, c.key as SortKey)) : undefined}
                >
                  {c.label}
                  {c.key ? sortMark(sort, c.key) : ''}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {win.padTop > 0 && <tr style={{ height: win.padTop }} aria-hidden="true" />}
            {rows.slice(win.first, win.end).map((i) => {
              const r = data.results[i];
              return (
                <tr
                  key={i}
                  data-row={i}
                  style={{ height: ROW_HEIGHT }}
                  className={`border-t border-neutral-800 whitespace-nowrap ${isSecondHalf(r, data) ? 'bg-neutral-800/60' : ''}`}
                >
                  <td className="px-3 text-neutral-400">{shortName(r.function_code)}</td>
                  <td className="px-3 text-neutral-200">0x{hex4(r.address)}</td>
                  <td className="px-3 text-neutral-500">{dataModelAddress(r.function_code, r.address)}</td>
                  <td className="px-3 text-blue-400">0x{hex4(r.value)}</td>
                  <td className="px-3 text-neutral-200">{r.value}</td>
                  <td className={`px-3 ${hintColor(r.data_type_hint)}`}>{r.data_type_hint}</td>
                  <td className="px-3 text-green-400">{pairText(r, data)}</td>
                </tr>
              );
            })}
            {win.padBottom > 0 && <tr style={{ height: win.padBottom }} aria-hidden="true" />}
          </tbody>
        </table>
      </div>
    </div>
  );
}
