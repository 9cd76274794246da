// Placeholder page; the tab's own work replaces it.
export function ScannerTab() {
  return <div data-testid="scannertab" />;
}
