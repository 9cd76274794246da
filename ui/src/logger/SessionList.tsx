import { Download, Eye, Trash2 } from 'lucide-react';
import { formatDateTime, sessionDuration, thousands, type ExportFormat, type LogSession } from './loggerLogic';

interface SessionListProps {
  sessions: readonly LogSession[];
  showEmptyTable: boolean;
  error: string | null;
  onView: (id: string) => void;
  onExport: (id: string, format: ExportFormat) => void;
  onDelete: (id: string) => void;
}

const TH = 'px-3 py-2 text-left font-medium text-neutral-400';
const TD = 'px-3 py-2';
const ACTION = 'p-1.5 rounded-md text-neutral-400 hover:text-white hover:bg-neutral-700';

export function SessionList({ sessions, showEmptyTable, error, onView, onExport, onDelete }: SessionListProps) {
  return (
    <div className="p-4 rounded-xl bg-neutral-900/50 border border-neutral-700" data-testid="session-list">
      <div className="text-sm font-medium text-neutral-300 mb-3">Eerdere sessies</div>
      {error && (
        <div className="mb-2 text-sm text-red-400" data-testid="session-list-error">
          {error}
        </div>
      )}
      {sessions.length === 0 && !showEmptyTable ? (
        <div className="text-sm text-neutral-500">Geen opgeslagen sessies</div>
      ) : (
        <div className="overflow-auto max-h-[360px]">
          <table className="w-full text-sm">
            <thead>
              <tr>
                <th className={TH}>Naam</th>
                <th className={TH}>Verbinding</th>
                <th className={TH}>Start</th>
                <th className={TH}>Duur</th>
                <th className={TH}>Records</th>
                <th className={TH}>Acties</th>
              </tr>
            </thead>
            <tbody>
              {sessions.map((s) => (
                <tr key={s.id} className="border-t border-neutral-800 text-neutral-200" data-session={s.id}>
                  <td className={TD}>{s.name}</td>
                  <td className={`${TD} font-mono text-xs`}>{s.connection_info}</td>
                  <td className={`${TD} font-mono text-xs`}>{formatDateTime(s.start_time)}</td>
                  <td className={`${TD} font-mono text-xs`}>{sessionDuration(s)}</td>
                  <td className={`${TD} font-mono text-xs`}>{thousands(s.record_count)}</td>
                  <td className={TD}>
                    <div className="flex items-center gap-1">
                      <button type="button" title="Bekijk" aria-label="Bekijk" className={ACTION} onClick={() => onView(s.id)}>
                        <Eye size={14} />
                      </button>
                      <button
                        type="button"
                        title="Export CSV"
                        aria-label="Export CSV"
                        className={ACTION}
                        onClick={() => onExport(s.id, 'csv')}
                      >
                        <Download size={14} />
                      </button>
                      <button
                        type="button"
                        title="Export JSON"
                        aria-label="Export JSON"
                        className={`${ACTION} text-[10px] font-mono`}
                        onClick={() => onExport(s.id, 'json')}
                      >
                        JSON
                      </button>
                      <button
                        type="button"
                        title="Verwijder"
                        aria-label="Verwijder"
                        className={`${ACTION} hover:text-red-400`}
                        onClick={() => onDelete(s.id)}
                      >
                        <Trash2 size={14} />
                      </button>
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
