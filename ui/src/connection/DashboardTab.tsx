import { Plus } from 'lucide-react';

// Placeholder page with the one control that leads elsewhere.
export function DashboardTab({ onSwitchTab }: { onSwitchTab?: (name: string) => void }) {
  return (
    <div data-testid="dashboardtab">
      <div className="flex items-center justify-between">
        <h2 className="text-lg font-semibold">Dashboard</h2>
        <button
          type="button"
          className="flex items-center gap-1.5 px-3 py-1.5 rounded-lg bg-blue-500 hover:bg-blue-400 text-sm text-white transition-colors"
          onClick={() => onSwitchTab?.('Connect')}
        >
          <Plus size={14} />
          Apparaat toevoegen
        </button>
      </div>
    </div>
  );
}
