import { Plus, X } from 'lucide-react';
import { addressFromText, LOG_DATA_TYPES, LOG_FUNCTION_CODES, newRegisterRow, type LogDataType, type RegisterRow } from './loggerLogic';

const CELL_INPUT =
  'w-full px-2 py-1 rounded-md bg-neutral-900 border border-neutral-700 text-xs text-neutral-100 focus:outline-none focus:border-blue-500';

/** The registers to log: one editable row each, with a row added or removed at will. */
export function RegisterTable({ rows, onRows }: { rows: readonly RegisterRow[]; onRows: (rows: RegisterRow[]) => void }) {
  const patchRow = (i: number, change: Partial<RegisterRow>) => onRows(rows.map((r, j) => (j === i ? { ...r, ...change } : r)));

  return (
    <div data-testid="register-table">
      <div className="text-sm font-medium text-neutral-300 mb-2">Registers</div>
      <table className="w-full text-xs">
        <thead>
          <tr className="text-left text-neutral-400">
            <th className="px-2 py-1 font-medium w-10">Aan</th>
            <th className="px-2 py-1 font-medium w-28">Adres</th>
            <th className="px-2 py-1 font-medium w-24">FC</th>
            <th className="px-2 py-1 font-medium">Label</th>
            <th className="px-2 py-1 font-medium w-28">Datatype</th>
            <th className="px-2 py-1 w-8" />
          </tr>
        </thead>
        <tbody>
          {rows.map((r, i) => (
            <tr key={i} data-row={i}>
              <td className="px-2 py-1">
                <input
                  type="checkbox"
                  aria-label={`Aan ${i + 1}`}
                  checked={r.active}
                  onChange={(e) => patchRow(i, { active: e.target.checked })}
                />
              </td>
              <td className="px-2 py-1">
                <input
                  type="number"
                  aria-label={`Adres ${i + 1}`}
                  className={`${CELL_INPUT} font-mono`}
                  value={Number.isFinite(r.address) ? r.address : ''}
                  onChange={(e) => patchRow(i, { address: addressFromText(e.target.value) })}
                />
              </td>
              <td className="px-2 py-1">
                <select
                  aria-label={`FC ${i + 1}`}
                  className={CELL_INPUT}
                  value={r.function_code}
                  onChange={(e) => patchRow(i, { function_code: Number(e.target.value) })}
                >
                  {LOG_FUNCTION_CODES.map((fc) => (
                    <option key={fc} value={fc}>
                      FC0{fc}
                    </option>
                  ))}
                </select>
              </td>
              <td className="px-2 py-1">
                <input
                  aria-label={`Label ${i + 1}`}
                  className={CELL_INPUT}
                  value={r.label}
                  onChange={(e) => patchRow(i, { label: e.target.value })}
                />
              </td>
              <td className="px-2 py-1">
                <select
                  aria-label={`Datatype ${i + 1}`}
                  className={CELL_INPUT}
                  value={r.data_type}
                  onChange={(e) => patchRow(i, { data_type: e.target.value as LogDataType })}
                >
                  {LOG_DATA_TYPES.map((t) => (
                    <option key={t} value={t}>
                      {t}
                    </option>
                  ))}
                </select>
              </td>
              <td className="px-2 py-1">
                <button
                  type="button"
                  aria-label={`Verwijder register ${i + 1}`}
                  className="p-1 text-neutral-500 hover:text-red-400"
                  onClick={() => onRows(rows.filter((_, j) => j !== i))}
                >
                  <X size={14} />
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <button
        type="button"
        className="mt-2 flex items-center gap-1.5 px-3 py-1.5 rounded-lg bg-neutral-800 hover:bg-neutral-700 text-xs text-neutral-200"
        onClick={() => onRows([...rows, newRegisterRow(rows.length + 1)])}
      >
        <Plus size={14} /> Register toevoegen
      </button>
    </div>
  );
}
