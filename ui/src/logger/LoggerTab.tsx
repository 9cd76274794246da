// Placeholder page; the tab's own work replaces it.
export function LoggerTab() {
  return <div data-testid="loggertab" />;
}
