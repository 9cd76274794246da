// The Scanner's heatmap: every 16-bit address as a 2 × 2 block, with the hovered address.
import { useEffect, useRef, useState } from 'react';
import { HEATMAP_COLORS, HEATMAP_SIZE, heatmapAddress, hoverLines, paintHeatmap, type ScanResults } from './scannerLogic';

const LEGEND: ReadonlyArray<{ label: string; color: string }> = [
  { label: ' Niet gescand', color: HEATMAP_COLORS.background },
  { label: ' Waarde 0', color: HEATMAP_COLORS.zero },
  { label: ' Non-zero', color: HEATMAP_COLORS.nonZero },
  { label: ' Exception', color: HEATMAP_COLORS.exception },
];

export function ScanHeatmap({
  data,
  version,
  startText,
  endText,
}: {
  data: ScanResults;
  /** Grows whenever `data` received more; `data` itself is filled in place. */
  version: number;
  startText: string;
  endText: string;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [hovered, setHovered] = useState<number | null>(null);

  useEffect(() => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    const image = ctx.createImageData(HEATMAP_SIZE, HEATMAP_SIZE);
    paintHeatmap(image.data, startText, endText, data);
    ctx.putImageData(image, 0, 0);
  }, [data, version, startText, endText]);

  return (
    <div className="space-y-3">
      <div className="relative inline-block rounded-lg border border-neutral-700 overflow-hidden">
        <canvas
          ref={canvas}
          width={HEATMAP_SIZE}
          height={HEATMAP_SIZE}
          className="block cursor-crosshair"
          style={{ width: HEATMAP_SIZE, height: HEATMAP_SIZE, imageRendering: 'pixelated' }}
          data-testid="heatmap"
          onMouseMove={(e) => {
            const c = e.currentTarget;
            setHovered(heatmapAddress(e.nativeEvent.offsetX, e.nativeEvent.offsetY, c.clientWidth, c.clientHeight));
          }}
          onMouseLeave={() => setHovered(null)}
        />
        {hovered !== null && (
          <div
            className="absolute top-2 right-2 px-3 py-2 rounded-lg bg-neutral-900/95 border border-neutral-700 text-xs font-mono text-neutral-200 pointer-events-none"
            data-testid="heatmap-hover"
          >
            {hoverLines(hovered, data).map((line) => (
              <div key={line}>{line}</div>
            ))}
          </div>
        )}
      </div>
      <div className="flex flex-wrap gap-4 text-xs text-neutral-400">
        {LEGEND.map((item) => (
          <span key={item.label} className="flex items-center">
            <span className="inline-block w-3 h-3 rounded-sm border border-neutral-600" style={{ backgroundColor: item.color }} />
            {item.label}
          </span>
        ))}
      </div>
    </div>
  );
}
