import { useMemo } from 'react';
import { ArrowLeft, Loader2 } from 'lucide-react';
import { LogChart } from './LogChart';
import { RecordTable } from './RecordTable';
import {
  buildStoredView,
  chartColor,
  formatDateTime,
  statText,
  TABLE_LIMIT,
  type LogEntry,
  type LogSession,
} from './loggerLogic';

interface SessionViewProps {
  sessionId: string;
  session: LogSession | undefined;
  records: readonly LogEntry[];
  loading: boolean;
  error: string | null;
  onBack: () => void;
}

const CARD = 'p-4 rounded-xl bg-neutral-900/50 border border-neutral-700';

export function SessionView({ sessionId, session, records, loading, error, onBack }: SessionViewProps) {
  const view = useMemo(() => buildStoredView(records), [records]);
  const series = useMemo(() => view.series.map((label, i) => ({ label, color: chartColor(i) })), [view.series]);
  const shown = records.length > TABLE_LIMIT ? records.slice(0, TABLE_LIMIT) : records;

  return (
    <div className="space-y-4" data-testid="session-view">
      <div className="flex items-center gap-3">
        <button
          type="button"
          className="flex items-center gap-1.5 px-3 py-1.5 rounded-lg bg-neutral-700 hover:bg-neutral-600 text-sm text-neutral-100"
          onClick={onBack}
        >
          <ArrowLeft size={14} /> Terug
        </button>
        <div className="text-base font-medium text-white" data-testid="session-view-name">
          {session?.name ?? sessionId}
        </div>
        <div className="text-sm text-neutral-400" data-testid="session-view-meta">
          {session ? formatDateTime(session.start_time) : ''} | {records.length} records
        </div>
      </div>

      {error && (
        <div className="text-sm text-red-400" data-testid="session-view-error">
          {error}
        </div>
      )}

      {loading ? (
        <div className="flex justify-center py-16 text-neutral-400" data-testid="session-view-loading">
          <Loader2 size={28} className="animate-spin" />
        </div>
      ) : (
        <>
          <div className={CARD}>
            <LogChart points={view.points} series={series} kind="line" strokeWidth={1.5} height={300} thin testId="session-chart" />
          </div>

          <div>
            <div className="text-sm font-medium text-neutral-300 mb-2">Statistieken</div>
            <div className="grid grid-cols-2 md:grid-cols-4 gap-3" data-testid="session-stats">
              {view.stats.map((s, i) => (
                <div key={s.label} className={CARD} data-series={s.label}>
                  <div className="text-sm font-medium mb-1" style={{ color: chartColor(i) }}>
                    {s.label}
                  </div>
                  <div className="text-xs font-mono text-neutral-300 space-y-0.5">
                    <div>Min: {statText(s.min, 1, s.count)}</div>
                    <div>Max: {statText(s.max, 1, s.count)}</div>
                    <div>Gem: {statText(s.mean, 2, s.count)}</div>
                    <div>SD: {statText(s.sd, 2, s.count)}</div>
                  </div>
                </div>
              ))}
            </div>
          </div>

          <RecordTable records={shown} />
          {records.length > TABLE_LIMIT && (
            <div className="text-xs text-neutral-500" data-testid="session-table-more">
              Eerste {TABLE_LIMIT} van {records.length} records getoond
            </div>
          )}
        </>
      )}
    </div>
  );
}
