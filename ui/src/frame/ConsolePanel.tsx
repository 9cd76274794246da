import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ChevronDown, ChevronUp, Copy, Pause, Play, Search, Trash2 } from 'lucide-react';
import { useConnectionStore } from '../connection/store';
import { useDemoStore } from './demo/store';
import {
  combineEntries,
  copyText,
  countRows,
  dragHeight,
  filterRows,
  safeColor,
  type ConsoleFilter,
  type ConsoleRow,
} from './consoleLogic';

export const CONSOLE_TEXT_CLASSES: Record<string, string> = {
  TX: 'text-neutral-400',
  RX: 'text-blue-400',
  INFO: 'text-neutral-500',
  ERROR: 'text-red-400',
};

export const CONSOLE_BADGE_CLASSES: Record<string, string> = {
  TX: 'bg-neutral-700 text-neutral-300',
  RX: 'bg-blue-500/20 text-blue-400',
  INFO: 'bg-neutral-800 text-neutral-500',
  ERROR: 'bg-red-500/15 text-red-400',
};

const FILTERS: { id: ConsoleFilter; label: string }[] = [
  { id: 'all', label: 'Alle' },
  { id: 'errors', label: 'Fouten' },
  { id: 'tx', label: 'TX' },
  { id: 'rx', label: 'RX' },
];

export interface ConsolePanelProps {
  isOpen: boolean;
  height: number;
  onToggle: () => void;
  onHeightChange: (height: number) => void;
}

function own<T>(table: Record<string, T>, key: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

function Row({ row }: { row: ConsoleRow }) {
  const e = row.entry;
  const badge = own(CONSOLE_BADGE_CLASSES, e.direction) ?? '';
  const text = own(CONSOLE_TEXT_CLASSES, e.direction) ?? 'text-neutral-400';
  return (
    <div className="flex items-start gap-1.5 py-[3px] leading-relaxed" data-row={row.key}>
      <span className="text-[10px] text-neutral-600 shrink-0">{e.timestamp}</span>
      <span className={`text-[9px] font-semibold px-1 rounded shrink-0 ${badge}`}>{e.direction}</span>
      {e.parts ? (
        <span className="flex flex-wrap items-baseline gap-1">
          {e.parts.map((p, i) => (
            <span key={i} style={{ color: safeColor(p.color) }}>
              {p.text}
            </span>
          ))}
          {e.description ? <span className="text-[10px] text-neutral-600 ml-1">— {e.description}</span> : null}
        </span>
      ) : (
        <span className={`flex-1 ${text}`}>
          {e.message}
          {e.description ? <span className="text-[10px] text-neutral-600 ml-2">— {e.description}</span> : null}
        </span>
      )}
    </div>
  );
}

export function ConsolePanel({ isOpen, height, onToggle, onHeightChange }: ConsolePanelProps) {
  const liveEntries = useConnectionStore((s) => s.consoleEntries);
  const clearConsole = useConnectionStore((s) => s.clearConsole);
  const demoActive = useDemoStore((s) => s.active);
  const demoEntries = useDemoStore((s) => s.consoleEntries);

  const [filter, setFilter] = useState<ConsoleFilter>('all');
  const [search, setSearch] = useState('');
  const [paused, setPaused] = useState(false);
  const [snapshot, setSnapshot] = useState<ConsoleRow[]>([]);

  const combined = useMemo(
    () => combineEntries(demoActive, demoEntries, liveEntries),
    [demoActive, demoEntries, liveEntries],
  );
  const shown = paused ? snapshot : combined;
  const filtered = useMemo(() => filterRows(shown, filter, search), [shown, filter, search]);
  const counts = useMemo(() => countRows(shown), [shown]);

  const togglePause = () => {
    if (paused) {
      setPaused(false);
    } else {
      setSnapshot(combined);
      setPaused(true);
    }
  };

  const copyAll = () => {
    const text = copyText(filtered);
    try {
      const pending = navigator.clipboard?.writeText(text);
      pending?.catch(() => {});
    } catch {
      // A refused clipboard leaves it as it was.
    }
  };

  // Drag: window listeners live only between press and release.
  const drag = useRef<{ startY: number; startHeight: number } | null>(null);
  const listeners = useRef<{ move: (e: MouseEvent) => void; up: () => void } | null>(null);
  const onHeightRef = useRef(onHeightChange);
  onHeightRef.current = onHeightChange;

  const stopDrag = useCallback(() => {
    drag.current = null;
    if (listeners.current) {
      window.removeEventListener('mousemove', listeners.current.move);
      window.removeEventListener('mouseup', listeners.current.up);
      listeners.current = null;
    }
  }, []);

  useEffect(() => stopDrag, [stopDrag]);

  const startDrag = (e: React.MouseEvent) => {
    e.preventDefault();
    stopDrag();
    drag.current = { startY: e.clientY, startHeight: height };
    const move = (ev: MouseEvent) => {
      const d = drag.current;
      if (!d) return;
      onHeightRef.current(dragHeight(d.startHeight, d.startY, ev.clientY, window.innerHeight));
    };
    const up = () => stopDrag();
    listeners.current = { move, up };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const iconButton = 'text-neutral-500 hover:text-neutral-300 transition-colors';

  return (
    <div
      data-testid="console-panel"
      className="flex flex-col border-t border-neutral-700 shrink-0"
      style={{ backgroundColor: '#171717', height: isOpen ? height : 36, transition: 'height 200ms ease' }}
    >
      {isOpen && (
        <div
          data-testid="console-resize"
          className="h-1 w-full shrink-0 cursor-ns-resize hover:bg-blue-500/30"
          onMouseDown={startDrag}
        />
      )}
      <div className="flex items-center gap-2 px-3 py-1 shrink-0">
        <button
          type="button"
          className="flex items-center gap-1.5 text-sm text-neutral-400 hover:text-neutral-300"
          onClick={onToggle}
        >
          <span className="font-medium">Console</span>
          {isOpen ? <ChevronDown size={14} /> : <ChevronUp size={14} />}
        </button>
        {isOpen && (
          <>
            <div className="ml-1 flex gap-2 font-mono text-[10px]" data-testid="console-counts">
              <span className="text-green-400">TX: {counts.tx}</span>
              <span className="text-blue-400">RX: {counts.rx}</span>
              <span className={counts.errors > 0 ? 'text-red-400' : 'text-neutral-500'}>Errors: {counts.errors}</span>
            </div>
            <div className="ml-2 flex gap-0.5">
              {FILTERS.map((f) => (
                <button
                  key={f.id}
                  type="button"
                  className={`text-[10px] rounded px-2 py-0.5 transition-colors ${
                    filter === f.id ? 'text-white bg-neutral-600' : 'text-neutral-500 hover:text-neutral-400'
                  }`}
                  onClick={() => setFilter(f.id)}
                >
                  {f.label}
                </button>
              ))}
            </div>
            <div className="relative ml-auto w-24">
              <Search
                size={10}
                className="absolute left-1.5 top-1/2 -translate-y-1/2 text-neutral-600 pointer-events-none"
              />
              <input
                type="text"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
                placeholder="Zoek hex..."
                className="w-full text-[10px] text-neutral-400 bg-neutral-800 border border-neutral-700 focus:border-neutral-500 outline-none rounded pl-5 pr-2 py-0.5"
              />
            </div>
            <button
              type="button"
              className={iconButton}
              title={paused ? 'Hervat' : 'Pauzeer'}
              onClick={togglePause}
            >
              {paused ? <Play size={12} /> : <Pause size={12} />}
            </button>
            <button type="button" className={iconButton} title="Kopieer alles" onClick={copyAll}>
              <Copy size={12} />
            </button>
            <button type="button" className={iconButton} title="Wis console" onClick={clearConsole}>
              <Trash2 size={12} />
            </button>
          </>
        )}
      </div>
      {isOpen && (
        <div className="flex-1 min-h-0 overflow-auto px-3 pb-2 font-mono text-[11px]" data-testid="console-body">
          {filtered.length === 0 ? (
            <div className="text-xs text-neutral-600">
              {shown.length === 0 ? 'Raw Modbus frames verschijnen hier...' : 'Geen resultaten voor dit filter'}
            </div>
          ) : (
            filtered.map((row) => <Row key={row.key} row={row} />)
          )}
        </div>
      )}
    </div>
  );
}
