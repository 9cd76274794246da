// The small pulse-trace mark in front of a device, link or profile.

export type SparklineStatus = 'online' | 'offline' | 'alert' | 'warning' | 'info';

export const STATUS_PATHS: Readonly<Record<SparklineStatus, string>> = {
  online: 'M1 14 L6 14 L9 5 L12 14 L16 5 L19 14 L27 14',
  offline: 'M1 9 L27 9',
  alert: 'M1 14 L6 14 L9 1 L12 16 L15 6 L17 12 L19 14 L27 14',
  warning: 'M1 14 L7 14 L9 5 L11 14 L13 6 L15 14 L17 5 L19 14 L27 14',
  info: 'M1 14 L8 14 L10 10 L12 14 L16 10 L18 14 L27 14',
};

export const STATUS_COLORS: Readonly<Record<SparklineStatus, string>> = {
  online: '#22C55E',
  offline: '#EF4444',
  alert: '#FB923C',
  warning: '#EAB308',
  info: '#3B82F6',
};

function known(status: string | undefined): status is SparklineStatus {
  return status !== undefined && Object.prototype.hasOwnProperty.call(STATUS_PATHS, status);
}

export function StatusSparkline({ status }: { status?: string }) {
  const s = known(status) ? status : undefined;
  return (
    <svg
      width={28}
      height={18}
      viewBox="0 0 28 18"
      fill="none"
      // The mark keeps its 28 x 18 beside a long name in a flex row.
      style={{ flexShrink: 0 }}
      className={s === 'online' ? 'animate-pulse-slow' : ''}
      data-status={s ?? ''}
    >
      <path
        d={s ? STATUS_PATHS[s] : undefined}
        stroke={s ? STATUS_COLORS[s] : undefined}
        strokeWidth={2}
        strokeLinecap="round"
        strokeLinejoin="round"
        strokeDasharray={s === 'offline' ? '3 3' : undefined}
      />
    </svg>
  );
}
