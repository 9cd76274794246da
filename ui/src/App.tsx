import { useEffect, useRef, useState } from 'react';
import { ConsolePanel } from './frame/ConsolePanel';
import { useDemoStore } from './frame/demo/store';
import { DemoBanner, ShortcutOverlay } from './frame/Overlays';
import { Sidebar } from './frame/Sidebar';
import { TabFrame } from './frame/TabFrame';
import { matchShortcut } from './frame/tabs';
import { showToast, ToastHost } from './frame/toast';

export const SEARCH_FOCUS_DELAY_MS = 100;

export function App() {
  const [activeTab, setActiveTab] = useState<string>('connect');
  const [consoleOpen, setConsoleOpen] = useState(true);
  const [consoleHeight, setConsoleHeight] = useState(200);
  const [overlayShown, setOverlayShown] = useState(false);
  const demoActive = useDemoStore((s) => s.active);

  // The key listener is attached once and reads the state of the moment.
  const overlayRef = useRef(overlayShown);
  overlayRef.current = overlayShown;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = matchShortcut(e, overlayRef.current);
      if (!action) return;
      if (action.kind !== 'hideOverlay') e.preventDefault();
      switch (action.kind) {
        case 'toggleDemo': {
          const wasOn = useDemoStore.getState().active;
          useDemoStore.getState().toggle();
          showToast('info', wasOn ? 'Demo mode uitgeschakeld' : 'Demo mode ingeschakeld');
          break;
        }
        case 'tab':
          setActiveTab(action.tab);
          break;
        case 'toggleConsole':
          setConsoleOpen((o) => !o);
          break;
        case 'focusSearch':
          setActiveTab('templates');
          window.setTimeout(() => {
            const inputs = Array.from(document.querySelectorAll('input'));
            const box = inputs.find((i) => (i.getAttribute('placeholder') ?? '').includes('Zoek'));
            box?.focus();
          }, SEARCH_FOCUS_DELAY_MS);
          break;
        case 'toggleOverlay':
          setOverlayShown((o) => !o);
          break;
        case 'hideOverlay':
          setOverlayShown(false);
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <>
      {demoActive && <DemoBanner />}
      <div className="flex h-full w-full">
        <Sidebar />
        <div className="flex flex-col flex-1 min-w-0 h-full">
          <TabFrame activeTab={activeTab} onTabChange={setActiveTab} />
          <ConsolePanel
            isOpen={consoleOpen}
            height={consoleHeight}
            onToggle={() => setConsoleOpen((o) => !o)}
            onHeightChange={setConsoleHeight}
          />
        </div>
      </div>
      <ToastHost />
      {overlayShown && <ShortcutOverlay onClose={() => setOverlayShown(false)} />}
    </>
  );
}
