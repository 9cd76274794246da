import { useEffect, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { LAYER } from './layers';

// While any dialog is open the page under it takes no focus and no clicks.
let openDialogs = 0;

function setPageInert(inert: boolean) {
  const root = document.getElementById('root');
  if (root) root.inert = inert;
}

export interface DialogOverlayProps {
  children: ReactNode;
  /** A click on the dark layer outside the dialog; without it such a click does nothing. */
  onOutsideClick?: () => void;
  testId?: string;
}

/**
 * The dark layer of a modal dialog: mounted at the top of the document, over the whole window
 * (tab bar, sidebar and console included), it takes every click outside the dialog it holds.
 */
export function DialogOverlay({ children, onOutsideClick, testId }: DialogOverlayProps) {
  useEffect(() => {
    openDialogs += 1;
    setPageInert(true);
    return () => {
      openDialogs -= 1;
      if (openDialogs === 0) setPageInert(false);
    };
  }, []);

  return createPortal(
    <div
      data-testid={testId}
      data-overlay=""
      className="fixed inset-0 flex items-center justify-center"
      style={{ zIndex: LAYER.dialog, backgroundColor: 'rgba(0,0,0,0.6)' }}
      onClick={(e) => {
        if (e.target === e.currentTarget) onOutsideClick?.();
      }}
    >
      {children}
    </div>,
    document.body,
  );
}
