// Placeholder page; the tab's own work replaces it.
export function DiscoverTab() {
  return <div data-testid="discovertab" />;
}
