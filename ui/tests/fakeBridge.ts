// A stand-in for the shell's injected bridge whose replies the test releases by hand.
export interface PendingCall {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

export function installFakeBridge(target: { __plovarin?: unknown }) {
  const calls: PendingCall[] = [];
  target.__plovarin = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) =>
      new Promise((resolve, reject) => calls.push({ cmd, args, resolve, reject })),
    transformCallback: () => 1,
    unregisterCallback: () => {},
    unregisterListener: () => {},
  };
  return {
    calls,
    of: (cmd: string) => calls.filter((c) => c.cmd === cmd),
  };
}

export const flush = () => new Promise((r) => setTimeout(r, 0));
