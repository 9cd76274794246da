import { useEffect, useMemo, useRef, useState } from 'react';
import { Bar, BarChart, CartesianGrid, Line, LineChart, Tooltip, XAxis, YAxis } from 'recharts';
import { formatClock, thinPoints, timeTicks, type ChartPoint } from './loggerLogic';

export type ChartKind = 'line' | 'bar';

export interface ChartSeries {
  label: string;
  color: string;
}

interface LogChartProps {
  points: readonly ChartPoint[];
  series: readonly ChartSeries[];
  kind: ChartKind;
  strokeWidth?: number;
  height?: number;
  /** Thin the drawing to what the width can show (the data itself is untouched). */
  thin?: boolean;
  testId?: string;
}

const AXIS = { stroke: '#737373', fontSize: 11 };
// One time label per this many pixels of width.
const TICK_SPACING_PX = 110;
// Room at the right for the last time label.
const CHART_MARGIN = { top: 8, right: 28, bottom: 0, left: 0 };
const Y_AXIS_PX = 56;
const TOOLTIP_STYLE = { backgroundColor: '#1a1a1a', border: '1px solid #404040', borderRadius: 8, fontSize: 12 };

function useWidth<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  return [ref, width] as const;
}

export function LogChart({ points, series, kind, strokeWidth = 2, height = 260, thin = false, testId }: LogChartProps) {
  const [ref, width] = useWidth<HTMLDivElement>();
  const labels = useMemo(() => series.map((s) => s.label), [series]);
  const drawn = useMemo(
    () => (thin && width > 0 ? thinPoints(points, labels, width - Y_AXIS_PX - CHART_MARGIN.right) : (points as ChartPoint[])),
    [points, labels, thin, width],
  );

  const ticks = useMemo(
    () => (drawn.length > 0 ? timeTicks(drawn[0].ts, drawn[drawn.length - 1].ts, Math.max(2, Math.floor(width / TICK_SPACING_PX))) : []),
    [drawn, width],
  );

  const grid = <CartesianGrid strokeDasharray="3 3" stroke="#404040" />;
  // The grid's own generator measures a label per point; the time axis is linear from the
  // first to the last point, so its lines sit at the chosen ticks.
  const first = drawn.length > 0 ? drawn[0].ts : 0;
  const span = drawn.length > 1 ? drawn[drawn.length - 1].ts - first : 0;
  const timeGrid = (
    <CartesianGrid
      strokeDasharray="3 3"
      stroke="#404040"
      verticalCoordinatesGenerator={({ offset }) =>
        span > 0 ? ticks.map((t) => (offset.left ?? 0) + ((t - first) / span) * (offset.width ?? 0)) : []
      }
    />
  );
  // Lines fit the values; bars stand on zero, so the axis keeps it.
  const yAxis = <YAxis tick={AXIS} stroke="#525252" domain={kind === 'bar' ? [0, 'auto'] : ['auto', 'auto']} width={Y_AXIS_PX} />;
  const tooltip = (
    <Tooltip
      contentStyle={TOOLTIP_STYLE}
      labelStyle={{ color: '#A3A3A3' }}
      labelFormatter={(v) => (typeof v === 'number' ? formatClock(v) : String(v))}
      isAnimationActive={false}
    />
  );

  return (
    <div ref={ref} className="w-full" style={{ height }} data-testid={testId} data-points={drawn.length}>
      {width > 0 &&
        (kind === 'bar' ? (
          <BarChart width={width} height={height} data={drawn} margin={CHART_MARGIN}>
            {grid}
            <XAxis dataKey="time" tick={AXIS} stroke="#525252" interval="preserveStartEnd" minTickGap={24} />
            {yAxis}
            {tooltip}
            {series.map((s) => (
              <Bar key={s.label} dataKey={s.label} fill={s.color} isAnimationActive={false} />
            ))}
          </BarChart>
        ) : (
          <LineChart width={width} height={height} data={drawn} margin={CHART_MARGIN}>
            {timeGrid}
            {/* A time axis with a few chosen labels: measuring a label per point does not scale. */}
            <XAxis
              dataKey="ts"
              type="number"
              domain={['dataMin', 'dataMax']}
              ticks={ticks}
              interval={0}
              tickFormatter={formatClock}
              tick={AXIS}
              stroke="#525252"
            />
            {yAxis}
            {tooltip}
            {series.map((s) => (
              <Line
                key={s.label}
                type="monotone"
                dataKey={s.label}
                stroke={s.color}
                strokeWidth={strokeWidth}
                dot={false}
                connectNulls
                isAnimationActive={false}
              />
            ))}
          </LineChart>
        ))}
    </div>
  );
}
