import { useState } from 'react';

// Placeholder page: the list view's search box is what Ctrl/Cmd+K reaches.
export function TemplatesTab({ onSwitchTab }: { onSwitchTab?: (name: string) => void }) {
  void onSwitchTab;
  const [search, setSearch] = useState('');
  return (
    <div data-testid="templatestab">
      <input
        type="text"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
        placeholder="Zoek op fabrikant, model, of trefwoord..."
        className="w-full px-3 py-2 text-sm bg-neutral-800 border border-neutral-700 rounded-lg outline-none focus:border-neutral-500"
      />
    </div>
  );
}
