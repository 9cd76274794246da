// Controls both scan tabs share: a range of two text fields, and the start button that a
// running scan turns into a stop button.
import { Play, Square } from 'lucide-react';

/** A text field or choice without its width. */
export const FIELD =
  'px-2.5 py-1.5 rounded-lg bg-neutral-900 border border-neutral-700 text-sm text-neutral-100 focus:outline-none focus:border-blue-500 disabled:opacity-50';
export const INPUT = `w-full ${FIELD}`;

export function RangeInputs({
  labels,
  start,
  end,
  onStart,
  onEnd,
  disabled,
  width = 'w-full',
}: {
  labels: [string, string];
  start: string;
  end: string;
  onStart: (text: string) => void;
  onEnd: (text: string) => void;
  disabled: boolean;
  width?: string;
}) {
  const field = (label: string, value: string, onChange: (text: string) => void) => (
    <input
      aria-label={label}
      className={`${FIELD} font-mono ${width}`}
      disabled={disabled}
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
  return (
    <>
      {field(labels[0], start, onStart)}
      <span className="text-neutral-500">—</span>
      {field(labels[1], end, onEnd)}
    </>
  );
}

export function ScanButton({
  scanning,
  onStart,
  onStop,
  startColors,
  disabled = false,
}: {
  scanning: boolean;
  onStart: () => void;
  onStop: () => void;
  /** Tailwind classes of the start button's colour and its colour under the pointer. */
  startColors: string;
  disabled?: boolean;
}) {
  if (scanning) {
    return (
      <button
        type="button"
        className="flex items-center gap-2 px-4 py-2 rounded-lg text-sm text-white bg-red-600 hover:bg-red-500"
        onClick={onStop}
      >
        <Square size={14} /> Stop
      </button>
    );
  }
  return (
    <button
      type="button"
      disabled={disabled}
      className={`flex items-center gap-2 px-4 py-2 rounded-lg text-sm text-white disabled:opacity-50 ${startColors}`}
      onClick={onStart}
    >
      <Play size={14} /> Start Scan
    </button>
  );
}
