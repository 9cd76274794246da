import { useEffect, useState } from 'react';
import { X } from 'lucide-react';

export type ToastType = 'success' | 'error' | 'info';

export interface Toast {
  type: ToastType;
  text: string;
  id: number;
}

export const TOAST_COLORS: Record<ToastType, string> = {
  success: '#22C55E',
  error: '#EF4444',
  info: '#3B82F6',
};

export const TOAST_LIFETIME_MS = 3500;

let toastCounter = 0;
let toastSink: ((toast: Omit<Toast, 'id'>) => void) | null = null;

export function showToast(type: ToastType, text: string): void {
  toastSink?.({ type, text });
}

export function ToastHost() {
  const [toasts, setToasts] = useState<Toast[]>([]);

  useEffect(() => {
    const timers = new Set<number>();
    toastSink = (t) => {
      toastCounter += 1;
      const id = toastCounter;
      setToasts((list) => [...list, { ...t, id }]);
      const timer = window.setTimeout(() => {
        timers.delete(timer);
        setToasts((list) => list.filter((x) => x.id !== id));
      }, TOAST_LIFETIME_MS);
      timers.add(timer);
    };
    return () => {
      toastSink = null;
      timers.forEach((t) => window.clearTimeout(t));
    };
  }, []);

  if (toasts.length === 0) return null;
  return (
    <div className="fixed bottom-4 right-4 z-[100] flex flex-col gap-2 pointer-events-none" data-testid="toasts">
      {toasts.map((t) => (
        <div
          key={t.id}
          role="status"
          className="pointer-events-auto flex items-center gap-2 px-4 py-2.5 rounded-lg border border-neutral-700 shadow-lg text-sm text-neutral-200 animate-slide-in"
          style={{ backgroundColor: '#1a1a1a', borderLeftWidth: 3, borderLeftColor: TOAST_COLORS[t.type] }}
        >
          <span className="flex-1">{t.text}</span>
          <button
            type="button"
            aria-label="Sluiten"
            className="shrink-0 text-neutral-500 hover:text-neutral-300"
            onClick={() => setToasts((list) => list.filter((x) => x.id !== t.id))}
          >
            <X size={12} />
          </button>
        </div>
      ))}
    </div>
  );
}
