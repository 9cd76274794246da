import { useEffect, useId, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { LAYER, placePopup } from '../layers';
import { getHelpTopic } from './topics';

export interface HelpContent {
  title?: string;
  content: string;
  example?: string;
}

/** What a help button shows: the named topic, else the inline text, else nothing. */
export function resolveHelp(topic?: string, text?: string): HelpContent | null {
  const found = topic ? getHelpTopic(topic) : undefined;
  if (found) return { title: found.title, content: found.content, example: found.example };
  if (!text) return null;
  return { content: text };
}

function QuestionIcon() {
  return (
    <svg
      width={14}
      height={14}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <circle cx="12" cy="12" r="10" />
      <path d="M9.09 9a3 3 0 0 1 5.83 1c0 2-3 3-3 3" />
      <path d="M12 17h.01" />
    </svg>
  );
}

export function HelpPopover({ topic, text }: { topic?: string; text?: string }) {
  const [open, setOpen] = useState(false);
  const wrapper = useRef<HTMLSpanElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const panelId = useId();

  useEffect(() => {
    if (!open) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (wrapper.current?.contains(target) || panel.current?.contains(target));
    const onDown = (e: MouseEvent) => {
      if (!inside(e.target)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  // The panel lives at the top of the document and follows its button when a box scrolls or
  // the window changes size.
  useLayoutEffect(() => {
    if (!open) return;
    const place = () => {
      const anchor = wrapper.current?.getBoundingClientRect();
      const el = panel.current;
      if (!anchor || !el) return;
      const { left, top } = placePopup(
        anchor,
        { width: el.offsetWidth, height: el.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      );
      el.style.left = `${left}px`;
      el.style.top = `${top}px`;
      el.style.visibility = 'visible';
    };
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open]);

  const help = resolveHelp(topic, text);
  if (!help) return null;

  return (
    <span ref={wrapper} className="relative inline-flex items-center" data-help="">
      <button
        type="button"
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        className="ml-1 cursor-pointer text-neutral-500 hover:text-blue-400 transition-colors"
        onClick={() => setOpen((o) => !o)}
      >
        <QuestionIcon />
      </button>
      {open &&
        createPortal(
          <div
            ref={panel}
            id={panelId}
            role="tooltip"
            className="fixed p-3 rounded-xl border border-neutral-600 shadow-xl font-sans font-normal text-left normal-case tracking-normal whitespace-normal break-words"
            style={{
              zIndex: LAYER.popover,
              backgroundColor: '#171717',
              left: 0,
              top: 0,
              visibility: 'hidden',
              width: 'min-content',
              minWidth: 220,
              maxWidth: 320,
            }}
          >
            {help.title && <div className="text-xs font-medium text-white mb-1.5">{help.title}</div>}
            <div className="text-[11px] text-neutral-300 leading-relaxed">{help.content}</div>
            {help.example && (
              <div className="mt-2 px-2 py-1 rounded bg-neutral-800 font-mono text-[10px] text-blue-400 leading-relaxed">
                {help.example}
              </div>
            )}
          </div>,
          document.body,
        )}
    </span>
  );
}
