import type { ReactNode } from 'react';
import { ConnectTab } from '../connection/ConnectTab';
import { DashboardTab } from '../connection/DashboardTab';
import { ExplorerTab } from '../connection/ExplorerTab';
import { LoggerTab } from '../logger/LoggerTab';
import { DiscoverTab } from '../scan/DiscoverTab';
import { ScannerTab } from '../scan/ScannerTab';
import { TemplatesTab } from '../templates/TemplatesTab';
import { TABS } from './tabs';

export interface TabFrameProps {
  activeTab: string;
  onTabChange: (id: string) => void;
}

export function TabFrame({ activeTab, onTabChange }: TabFrameProps) {
  const onSwitchTab = (name: string) => onTabChange(String(name).toLowerCase());

  let page: ReactNode = null;
  switch (activeTab) {
    case 'connect':
      page = <ConnectTab />;
      break;
    case 'discover':
      page = <DiscoverTab />;
      break;
    case 'explorer':
      page = <ExplorerTab />;
      break;
    case 'scanner':
      page = <ScannerTab />;
      break;
    case 'dashboard':
      page = <DashboardTab onSwitchTab={onSwitchTab} />;
      break;
    case 'logger':
      page = <LoggerTab />;
      break;
    case 'templates':
      page = <TemplatesTab onSwitchTab={onSwitchTab} />;
      break;
  }

  return (
    <div className="flex flex-col flex-1 min-h-0 bg-neutral-800">
      <div className="flex shrink-0 border-b border-neutral-700" style={{ backgroundColor: '#171717' }} role="tablist">
        {TABS.map((t) => {
          const active = t.id === activeTab;
          return (
            <button
              key={t.id}
              type="button"
              role="tab"
              aria-selected={active}
              className={`relative px-4 py-2.5 text-sm transition-colors duration-150 ${
                active ? 'text-white' : 'text-neutral-400 hover:text-neutral-300'
              }`}
              onClick={() => onTabChange(t.id)}
            >
              {t.label}
              {active && <span className="absolute left-0 right-0 bottom-0 h-0.5 bg-blue-500" />}
            </button>
          );
        })}
      </div>
      <div key={activeTab} className="flex-1 overflow-auto p-6 animate-fade-in" data-testid="tab-content" data-tab={activeTab}>
        {page}
      </div>
    </div>
  );
}
