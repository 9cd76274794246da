// Placeholder page; the tab's own work replaces it.
export function ExplorerTab() {
  return <div data-testid="explorertab" />;
}
