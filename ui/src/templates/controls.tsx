import { ArrowLeft } from 'lucide-react';

export const CONTROL =
  'px-2.5 py-1.5 rounded-lg bg-neutral-900 border border-neutral-700 text-sm text-neutral-100 focus:outline-none focus:border-blue-500';
export const PRIMARY =
  'flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm text-white bg-blue-500 hover:bg-blue-400 disabled:opacity-50 disabled:cursor-not-allowed';
export const SECONDARY =
  'flex items-center gap-1.5 px-3 py-1.5 rounded-lg text-sm text-neutral-200 bg-neutral-700 hover:bg-neutral-600';
export const CHIP = 'px-1.5 py-0.5 rounded bg-neutral-700/60 text-[11px] text-neutral-300';

/** The header's way back: "Terug" in the detail view, "Annuleer" in the editor. */
export function BackButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="flex items-center gap-1 text-sm text-neutral-400 hover:text-white" onClick={onClick}>
      <ArrowLeft size={14} /> {label}
    </button>
  );
}
