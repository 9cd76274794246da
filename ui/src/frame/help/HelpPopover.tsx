import { useEffect, useRef, useState } from 'react';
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

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (wrapper.current && target && wrapper.current.contains(target)) return;
      setOpen(false);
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

  const help = resolveHelp(topic, text);
  if (!help) return null;

  return (
    <span ref={wrapper} className="relative inline-flex items-center" data-help="">
      <button
        type="button"
        className="ml-1 cursor-pointer text-neutral-500 hover:text-blue-400 transition-colors"
        onClick={() => setOpen((o) => !o)}
      >
        <QuestionIcon />
      </button>
      {open && (
        <div
          role="tooltip"
          className="absolute left-6 top-0 z-50 min-w-[220px] max-w-[320px] p-3 rounded-xl border border-neutral-600 shadow-xl"
          style={{ backgroundColor: '#171717' }}
        >
          {help.title && <div className="text-xs font-medium text-white mb-1.5">{help.title}</div>}
          <div className="text-[11px] text-neutral-300 leading-relaxed">{help.content}</div>
          {help.example && (
            <div className="mt-2 px-2 py-1 rounded bg-neutral-800 font-mono text-[10px] text-blue-400 leading-relaxed">
              {help.example}
            </div>
          )}
        </div>
      )}
    </span>
  );
}
