import { ChevronDown, ChevronRight, Copy, Download, Play } from 'lucide-react';
import { HelpPopover } from '../frame/help/HelpPopover';
import { BackButton, CHIP, PRIMARY, SECONDARY } from './controls';
import {
  addressHex,
  fcText,
  groupRegisters,
  linkLine,
  summaryLine,
  templateByteOrder,
  toggleGroup,
  type DeviceTemplate,
} from './templatesLogic';

const COLUMNS = ['Adres', 'FC', 'Label', 'Eenheid', 'Type', 'Bytes', 'Beschrijving'];

export interface TemplateDetailProps {
  template: DeviceTemplate;
  openGroups: ReadonlySet<string>;
  onOpenGroupsChange: (open: Set<string>) => void;
  onBack: () => void;
  onUseInExplorer: () => void;
  onCopyAndEdit: () => void;
  onExport: () => void;
}

export function TemplateDetail({
  template: t,
  openGroups,
  onOpenGroupsChange,
  onBack,
  onUseInExplorer,
  onCopyAndEdit,
  onExport,
}: TemplateDetailProps) {
  const registers = Array.isArray(t.registers) ? t.registers : [];
  const tags = Array.isArray(t.tags) ? t.tags : [];
  const groups = groupRegisters(registers);

  return (
    <div className="space-y-4 max-w-5xl" data-testid="template-detail">
      <div className="flex flex-wrap items-center gap-3">
        <BackButton label="Terug" onClick={onBack} />
        <div>
          <div className="text-xs text-neutral-500">{t.manufacturer}</div>
          <div className="text-lg font-medium text-white" data-field="model">
            {t.model}
          </div>
        </div>
        <div className="flex items-center gap-2 ml-auto">
          <button type="button" className={PRIMARY} onClick={onUseInExplorer}>
            <Play size={14} /> Gebruik in Explorer
          </button>
          <button type="button" className={SECONDARY} onClick={onCopyAndEdit}>
            <Copy size={14} /> Kopieer en bewerk
          </button>
          <button type="button" className={SECONDARY} onClick={onExport}>
            <Download size={14} /> Export JSON
          </button>
        </div>
      </div>

      <div className="p-4 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-1.5 text-sm" data-testid="template-summary">
        <div className="text-neutral-300">{t.description}</div>
        <div className="font-mono text-xs text-neutral-400">{summaryLine({ registers, protocol: t.protocol })}</div>
        <div className="font-mono text-xs text-neutral-400">{linkLine(t)}</div>
        <div className="flex items-center font-mono text-xs text-neutral-400">
          <HelpPopover topic="byte-order-template" />
          <span className="ml-1">Byte order: {templateByteOrder({ registers })}</span>
        </div>
        {tags.length > 0 && (
          <div className="flex flex-wrap gap-1 pt-1">
            {tags.map((tag, i) => (
              <span key={`${i}-${tag}`} className={CHIP}>
                {tag}
              </span>
            ))}
          </div>
        )}
      </div>

      {groups.map((g) => {
        const open = openGroups.has(g.name);
        return (
          <section key={g.name} data-group={g.name} className="rounded-xl border border-neutral-700 overflow-hidden">
            <button
              type="button"
              aria-expanded={open}
              className="flex w-full items-center gap-1.5 px-3 py-2 text-sm text-neutral-200 bg-neutral-900/60 hover:bg-neutral-900"
              onClick={() => onOpenGroupsChange(toggleGroup(openGroups, g.name))}
            >
              {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
              <span>
                {g.name} ({g.registers.length})
              </span>
            </button>
            {open && (
              <table className="w-full text-xs">
                <thead>
                  <tr className="text-left text-neutral-500 border-b border-neutral-700">
                    {COLUMNS.map((c) => (
                      <th key={c} className="px-3 py-1.5 font-normal">
                        {c}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {g.registers.map((r, i) => (
                    <tr key={i} className="border-b border-neutral-800 last:border-0 text-neutral-300">
                      <td className="px-3 py-1 font-mono">{addressHex(r.address)}</td>
                      <td className="px-3 py-1 font-mono">{fcText(r.function_code)}</td>
                      <td className="px-3 py-1">{r.label}</td>
                      <td className="px-3 py-1">{r.unit}</td>
                      <td className="px-3 py-1 font-mono">{r.data_type}</td>
                      <td className="px-3 py-1 font-mono">{r.byte_order}</td>
                      <td className="px-3 py-1 text-neutral-400">{r.description}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </section>
        );
      })}
    </div>
  );
}
