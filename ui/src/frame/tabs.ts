// The tab bar, the digit shortcuts and the rows of the shortcut overlay.

export type TabId = 'connect' | 'discover' | 'explorer' | 'scanner' | 'dashboard' | 'logger' | 'templates';

export const TABS: ReadonlyArray<{ id: TabId; label: string }> = [
  { id: 'connect', label: 'Connect' },
  { id: 'discover', label: 'Discover' },
  { id: 'explorer', label: 'Explorer' },
  { id: 'scanner', label: 'Scanner' },
  { id: 'dashboard', label: 'Dashboard' },
  { id: 'logger', label: 'Logger' },
  { id: 'templates', label: 'Templates' },
];

export const TAB_ORDER: ReadonlyArray<TabId> = TABS.map((tab) => tab.id);

export const SHORTCUTS: ReadonlyArray<{ keys: string; description: string }> = [
  { keys: 'Ctrl+1 \u2026 7', description: 'Wissel naar tab 1-7' },
  { keys: 'Ctrl+N', description: 'Nieuwe verbinding (Connect tab)' },
  { keys: 'Ctrl+R', description: 'Read registers (Explorer)' },
  { keys: 'Ctrl+L', description: 'Toggle console open/dicht' },
  { keys: 'Ctrl+K', description: 'Focus zoekbalk (Templates)' },
  { keys: 'Ctrl+S', description: 'Opslaan (context-afhankelijk)' },
  { keys: 'Escape', description: 'Sluit dialoog / popover' },
  { keys: 'F5', description: 'Refresh (herleest data)' },
  { keys: 'Ctrl+/', description: 'Toon dit shortcuts overzicht' },
];

export type ShortcutAction =
  | { kind: 'toggleDemo' }
  | { kind: 'tab'; tab: TabId }
  | { kind: 'toggleConsole' }
  | { kind: 'focusSearch' }
  | { kind: 'toggleOverlay' }
  | { kind: 'hideOverlay' };

export interface KeyInput {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** The page-wide key rules, first match wins; null leaves the key alone. */
export function matchShortcut(e: KeyInput, overlayShown: boolean): ShortcutAction | null {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (mod && e.shiftKey && key === 'd') return { kind: 'toggleDemo' };
  if (mod && key >= '1' && key <= '7' && key.length === 1) return { kind: 'tab', tab: TAB_ORDER[Number(key) - 1] };
  if (mod && key === 'l') return { kind: 'toggleConsole' };
  if (mod && key === 'n') return { kind: 'tab', tab: 'connect' };
  if (mod && key === 'k') return { kind: 'focusSearch' };
  if (mod && (key === '/' || key === '?')) return { kind: 'toggleOverlay' };
  if (key === 'Escape' && overlayShown) return { kind: 'hideOverlay' };
  return null;
}
