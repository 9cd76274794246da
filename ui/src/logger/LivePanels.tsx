import { useMemo } from 'react';
import { LogChart, type ChartKind } from './LogChart';
import {
  chartColor,
  demoDrawn,
  demoStats,
  formatDuration,
  liveStats,
  thousands,
  type ChartPoint,
} from './loggerLogic';

const CARD = 'p-4 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-3';

function KindButtons({ kind, onKind }: { kind: ChartKind; onKind: (k: ChartKind) => void }) {
  const button = (k: ChartKind, text: string) => (
    <button
      type="button"
      aria-pressed={kind === k}
      className={`px-2.5 py-1 rounded-md text-xs ${
        kind === k ? 'bg-blue-600 text-white' : 'bg-neutral-800 text-neutral-400 hover:text-neutral-200'
      }`}
      onClick={() => onKind(k)}
    >
      {text}
    </button>
  );
  return (
    <div className="flex items-center gap-1">
      {button('line', 'Lijn')}
      {button('bar', 'Staaf')}
    </div>
  );
}

interface LiveSectionProps {
  name: string;
  points: readonly ChartPoint[];
  labels: readonly string[];
  elapsed: number;
  kind: ChartKind;
  onKind: (k: ChartKind) => void;
}

export function LiveSection({ name, points, labels, elapsed, kind, onKind }: LiveSectionProps) {
  const stats = useMemo(() => liveStats(points, labels), [points, labels]);
  const series = useMemo(() => labels.map((label, i) => ({ label, color: chartColor(i) })), [labels]);
  return (
    <div className={CARD} data-testid="live-section">
      <div className="flex flex-wrap items-center gap-4">
        <div className="text-sm font-medium text-white" data-testid="live-name">
          Sessie: {name || 'Log'}
        </div>
        <div className="flex-1" />
        <KindButtons kind={kind} onKind={onKind} />
        <div className="flex items-center gap-1.5 text-xs font-mono text-red-400">
          <span className="w-2 h-2 rounded-full bg-red-500 animate-pulse" />
          <span data-testid="live-rec">REC {formatDuration(elapsed)}</span>
        </div>
      </div>
      {stats.length > 0 && (
        <div className="space-y-0.5 text-xs font-mono text-neutral-300" data-testid="live-stats">
          {stats.map((s) => (
            <div key={s.label} data-series={s.label} className="whitespace-pre">
              <span style={{ color: chartColor(labels.indexOf(s.label)) }}>{s.label}</span>
              {`  Records: ${s.records}  Min: ${s.min}  Max: ${s.max}  Gem: ${s.mean}`}
            </div>
          ))}
        </div>
      )}
      {points.length > 1 && <LogChart points={points} series={series} kind={kind} testId="live-chart" />}
    </div>
  );
}

const DEMO_SERIES = [
  { label: 'Voltage L1', color: '#3B82F6' },
  { label: 'Frequency', color: '#22C55E' },
];

interface DemoSectionProps {
  points: readonly ChartPoint[];
  kind: ChartKind;
  onKind: (k: ChartKind) => void;
}

export function DemoSection({ points, kind, onKind }: DemoSectionProps) {
  const drawn = useMemo(() => demoDrawn(points), [points]);
  const stats = useMemo(() => demoStats(drawn), [drawn]);
  return (
    <div className={CARD} data-testid="demo-section">
      <div className="flex flex-wrap items-center gap-4">
        <div className="text-sm font-medium text-white">Sessie: SDM72D-M Log</div>
        <div className="text-xs font-mono text-neutral-300 whitespace-pre" data-testid="demo-stats">
          {`Records: ${thousands(points.length)}  Min: ${stats.min}  Max: ${stats.max}  Gem: ${stats.mean}`}
        </div>
        <div className="flex-1" />
        <KindButtons kind={kind} onKind={onKind} />
        <div className="text-xs text-neutral-500">{points.length} records — 30 min</div>
      </div>
      <LogChart points={drawn} series={DEMO_SERIES} kind={kind} testId="demo-chart" />
    </div>
  );
}
