// Placeholder page; the tab's own work replaces it.
export function ConnectTab() {
  return <div data-testid="connecttab" />;
}
