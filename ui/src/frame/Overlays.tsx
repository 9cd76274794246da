import { X } from 'lucide-react';
import { DialogOverlay } from './DialogOverlay';
import { SHORTCUTS } from './tabs';

export function DemoBanner() {
  return (
    <div
      data-testid="demo-banner"
      className="fixed top-0 left-0 right-0 z-[80] text-center py-0.5 font-mono text-[10px] bg-orange-400"
      style={{ color: '#171717' }}
    >
      DEMO MODE — Ctrl+Shift+D om uit te schakelen
    </div>
  );
}

export function ShortcutOverlay({ onClose }: { onClose: () => void }) {
  return (
    <DialogOverlay testId="shortcut-overlay" onOutsideClick={onClose}>
      <div className="w-[400px] rounded-xl border border-neutral-600 p-5" style={{ backgroundColor: '#1a1a1a' }}>
        <div className="flex items-center justify-between mb-4">
          <h2 className="text-base font-medium text-white">Keyboard Shortcuts</h2>
          <button type="button" aria-label="Sluiten" className="text-neutral-500 hover:text-white" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="space-y-1">
          {SHORTCUTS.map((s) => (
            <div key={s.keys} className="flex items-center justify-between py-1.5">
              <span className="text-sm text-neutral-300">{s.description}</span>
              <kbd className="font-mono text-xs text-neutral-400 bg-neutral-800 border border-neutral-700 rounded px-2 py-0.5">
                {s.keys}
              </kbd>
            </div>
          ))}
        </div>
      </div>
    </DialogOverlay>
  );
}
