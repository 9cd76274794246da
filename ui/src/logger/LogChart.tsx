import { useEffect, useMemo, useRef, useState } from 'react';
import { Bar, BarChart, CartesianGrid, Line, LineChart, Tooltip, XAxis, YAxis } from 'recharts';
import { thinPoints, type ChartPoint } from './loggerLogic';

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
    () => (thin && width > 0 ? thinPoints(points, labels, width) : (points as ChartPoint[])),
    [points, labels, thin, width],
  );

  const common = (
    <>
      <CartesianGrid strokeDasharray="3 3" stroke="#404040" />
      <XAxis dataKey="time" tick={AXIS} stroke="#525252" interval="preserveStartEnd" minTickGap={24} />
      <YAxis tick={AXIS} stroke="#525252" domain={['auto', 'auto']} width={56} />
      <Tooltip contentStyle={TOOLTIP_STYLE} labelStyle={{ color: '#A3A3A3' }} isAnimationActive={false} />
    </>
  );

  return (
    <div ref={ref} className="w-full" style={{ height }} data-testid={testId} data-points={drawn.length}>
      {width > 0 &&
        (kind === 'bar' ? (
          <BarChart width={width} height={height} data={drawn}>
            {common}
            {series.map((s) => (
              <Bar key={s.label} dataKey={s.label} fill={s.color} isAnimationActive={false} />
            ))}
          </BarChart>
        ) : (
          <LineChart width={width} height={height} data={drawn}>
            {common}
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
