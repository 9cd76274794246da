import { AlertTriangle } from 'lucide-react';
import { DialogOverlay } from '../frame/DialogOverlay';
import type { ByteOrder } from './decoders';
import { hex4 } from './decoders';
import { planWrite, writeDataModelNumber, type WriteDataType } from './explorerLogic';

export interface WriteConfirmDialogProps {
  address: number;
  value: string;
  dataType: WriteDataType;
  byteOrder: ByteOrder;
  device: string;
  slaveId: number;
  onCancel: () => void;
  onConfirm: () => void;
}

/** Names exactly what a write will send; refuses a value that would not be what was typed. */
export function WriteConfirmDialog(p: WriteConfirmDialogProps) {
  const plan = planWrite(p.value, p.dataType, p.byteOrder);
  const raw = plan.kind === 'invalid' ? '—' : `0x${plan.raw}`;
  const rows: Array<[string, string]> = [
    ['Adres:', `${writeDataModelNumber(p.address, p.dataType)} (0x${hex4(p.address)}, ${plan.code})`],
    ['Waarde:', `${p.value} (${raw})`],
  ];
  if (p.dataType === 'Float32') rows.push(['Byte Order:', p.byteOrder]);
  rows.push(['Apparaat:', `${p.device} (ID: ${p.slaveId})`]);

  return (
    <DialogOverlay>
      <div
        role="dialog"
        aria-label="Register Schrijven"
        className="w-[420px] p-5 rounded-xl border border-neutral-600 shadow-xl"
        style={{ backgroundColor: '#1a1a1a' }}
      >
        <div className="flex items-center gap-2 mb-3">
          <AlertTriangle size={18} className="text-orange-400" />
          <h3 className="text-base font-medium text-white">Register Schrijven</h3>
        </div>
        <p className="text-sm text-neutral-300 mb-3">Je staat op het punt om te schrijven:</p>
        <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm mb-3">
          {rows.map(([label, value]) => (
            <div key={label} className="contents">
              <dt className="text-neutral-500">{label}</dt>
              <dd className="font-mono text-neutral-200" data-field={label}>
                {value}
              </dd>
            </div>
          ))}
        </dl>
        {plan.kind === 'invalid' && (
          <p className="text-xs text-red-400 mb-3" data-testid="write-note">
            {plan.note}
          </p>
        )}
        <p className="text-xs text-orange-400 mb-4">
          Schrijven naar een verkeerd register kan het apparaat beschadigen of onverwacht gedrag veroorzaken.
        </p>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            className="px-3 py-1.5 rounded-lg text-sm text-neutral-300 bg-neutral-700 hover:bg-neutral-600"
            onClick={p.onCancel}
          >
            Annuleren
          </button>
          <button
            type="button"
            disabled={plan.kind === 'invalid'}
            className="px-3 py-1.5 rounded-lg text-sm text-white disabled:opacity-40 disabled:cursor-not-allowed"
            style={{ backgroundColor: '#FB923C' }}
            onClick={p.onConfirm}
          >
            Schrijf
          </button>
        </div>
      </div>
    </DialogOverlay>
  );
}
