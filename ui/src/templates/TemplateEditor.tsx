import { useEffect, useState, type ReactNode } from 'react';
import { Copy, Loader2, Plus, Save, X } from 'lucide-react';
import { HelpPopover } from '../frame/help/HelpPopover';
import { BackButton, CHIP, CONTROL, PRIMARY, SECONDARY } from './controls';
import {
  addTag,
  choicesWith,
  DATA_TYPES,
  EDITOR_CATEGORIES,
  EDITOR_FUNCTION_CODES,
  fieldNumber,
  newTemplateRegister,
  prettyText,
  PROTOCOLS,
  REGISTER_BYTE_ORDERS,
  updateRegister,
  type DeviceTemplate,
  type TemplateRegister,
} from './templatesLogic';

const CELL = 'w-full px-1.5 py-1 rounded bg-neutral-900 border border-neutral-700 text-xs text-neutral-100 focus:outline-none focus:border-blue-500';
const COLUMNS = ['Adres', 'FC', 'Type', 'Bytes', 'Label', 'Eenheid', 'Schaal', 'Groep'];

const plain = (list: readonly string[]) => list.map((v) => ({ value: v, label: v }));

/** A number field that keeps what is typed; the record gets its number, 0 when empty. */
function NumberInput({
  value,
  onChange,
  className,
  label,
  step,
}: {
  value: number;
  onChange: (n: number) => void;
  className: string;
  label: string;
  step?: string;
}) {
  const [text, setText] = useState(String(value));
  // Follow the record when it changes from outside (a row removed above this one).
  useEffect(() => {
    setText((t) => (fieldNumber(t) === value ? t : String(value)));
  }, [value]);
  return (
    <input
      type="number"
      aria-label={label}
      step={step}
      className={className}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onChange(fieldNumber(e.target.value));
      }}
    />
  );
}

function Choice({
  label,
  value,
  choices,
  onChange,
  className,
}: {
  label: string;
  value: string;
  choices: ReadonlyArray<{ value: string; label: string }>;
  onChange: (v: string) => void;
  className: string;
}) {
  return (
    <select aria-label={label} className={className} value={value} onChange={(e) => onChange(e.target.value)}>
      {choicesWith(choices, value).map((c) => (
        <option key={c.value} value={c.value}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

function Field({ label, children, wide }: { label: string; children: ReactNode; wide?: boolean }) {
  return (
    <label className={`block ${wide ? 'col-span-2' : ''}`}>
      <span className="block text-xs text-neutral-400 mb-1">{label}</span>
      {children}
    </label>
  );
}

export interface TemplateEditorProps {
  template: DeviceTemplate;
  saving: boolean;
  error: string | null;
  onChange: (t: DeviceTemplate) => void;
  onSave: () => void;
  onCancel: () => void;
  onCopyJson: (text: string) => void;
}

export function TemplateEditor({ template: t, saving, error, onChange, onSave, onCancel, onCopyJson }: TemplateEditorProps) {
  const [tagText, setTagText] = useState('');
  const set = (patch: Partial<DeviceTemplate>) => onChange({ ...t, ...patch });
  const setRegister = (i: number, patch: Partial<TemplateRegister>) => set({ registers: updateRegister(t.registers, i, patch) });
  const commitTag = () => {
    const next = addTag(t.tags, tagText);
    setTagText(next.input);
    if (next.tags.length !== t.tags.length) set({ tags: next.tags });
  };
  const text = (label: string, key: 'manufacturer' | 'model' | 'description') => (
    <input type="text" aria-label={label} className={`${CONTROL} w-full`} value={t[key]} onChange={(e) => set({ [key]: e.target.value })} />
  );

  return (
    <div className="space-y-4 max-w-6xl" data-testid="template-editor">
      <div className="flex items-center gap-3">
        <BackButton label="Annuleer" onClick={onCancel} />
        <h2 className="text-lg font-medium text-white">Nieuw template</h2>
        <div className="flex items-center gap-2 ml-auto">
          <button type="button" className={SECONDARY} onClick={() => onCopyJson(prettyText(t))}>
            <Copy size={14} /> Kopieer JSON
          </button>
          <button type="button" className={PRIMARY} disabled={saving} onClick={onSave}>
            {saving ? <Loader2 size={14} className="animate-spin" /> : <Save size={14} />} Opslaan
          </button>
        </div>
      </div>

      {error !== null && (
        <div className="text-sm text-red-400 break-words" data-testid="template-save-error">
          {error}
        </div>
      )}

      <div className="grid grid-cols-2 gap-3 p-4 rounded-xl bg-neutral-900/50 border border-neutral-700">
        <Field label="Fabrikant">{text('Fabrikant', 'manufacturer')}</Field>
        <Field label="Model">{text('Model', 'model')}</Field>
        <Field label="Categorie">
          <Choice
            label="Categorie"
            className={`${CONTROL} w-full`}
            value={t.category}
            choices={EDITOR_CATEGORIES}
            onChange={(category) => set({ category })}
          />
        </Field>
        <Field label="Protocol">
          <Choice
            label="Protocol"
            className={`${CONTROL} w-full`}
            value={t.protocol}
            choices={PROTOCOLS}
            onChange={(protocol) => set({ protocol })}
          />
        </Field>
        <Field label="Beschrijving" wide>
          {text('Beschrijving', 'description')}
        </Field>
        <Field label="Default Baud">
          <NumberInput
            label="Default Baud"
            className={`${CONTROL} w-full`}
            value={t.default_baud}
            onChange={(default_baud) => set({ default_baud })}
          />
        </Field>
        <Field label="Default Slave ID">
          <NumberInput
            label="Default Slave ID"
            className={`${CONTROL} w-full`}
            value={t.default_slave_id}
            onChange={(default_slave_id) => set({ default_slave_id })}
          />
        </Field>
      </div>

      <div className="p-4 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-2">
        <div className="text-xs text-neutral-400">Tags</div>
        <div className="flex flex-wrap items-center gap-1.5" data-testid="editor-tags">
          {t.tags.map((tag, i) => (
            <span key={`${i}-${tag}`} className={`${CHIP} flex items-center gap-1`} data-tag={tag}>
              {tag}
              <button
                type="button"
                aria-label={`Verwijder tag ${tag}`}
                className="text-neutral-500 hover:text-white"
                onClick={() => set({ tags: t.tags.filter((_, k) => k !== i) })}
              >
                <X size={10} />
              </button>
            </span>
          ))}
          <input
            type="text"
            placeholder="Nieuwe tag..."
            className={`${CONTROL} w-36 text-xs`}
            value={tagText}
            onChange={(e) => setTagText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') commitTag();
            }}
          />
          <button type="button" aria-label="Tag toevoegen" className={SECONDARY} onClick={commitTag}>
            +
          </button>
        </div>
      </div>

      <div className="p-4 rounded-xl bg-neutral-900/50 border border-neutral-700 space-y-2">
        <div className="flex items-center text-sm text-white">
          Registers ({t.registers.length}) <HelpPopover topic="register-types" />
        </div>
        <table className="w-full text-xs" data-testid="editor-registers">
          <thead>
            <tr className="text-left text-neutral-500">
              {COLUMNS.map((c) => (
                <th key={c} className="px-1 py-1 font-normal">
                  {c}
                  {c === 'Schaal' && <HelpPopover topic="scale-factor" />}
                </th>
              ))}
              <th />
            </tr>
          </thead>
          <tbody>
            {t.registers.map((r, i) => (
              <tr key={i} data-row={i}>
                <td className="px-1 py-0.5 w-20">
                  <NumberInput label="Adres" className={CELL} value={r.address} onChange={(address) => setRegister(i, { address })} />
                </td>
                <td className="px-1 py-0.5 w-20">
                  <Choice
                    label="FC"
                    className={CELL}
                    value={String(r.function_code)}
                    choices={EDITOR_FUNCTION_CODES}
                    onChange={(v) => setRegister(i, { function_code: fieldNumber(v) })}
                  />
                </td>
                <td className="px-1 py-0.5 w-24">
                  <Choice label="Type" className={CELL} value={r.data_type} choices={plain(DATA_TYPES)} onChange={(data_type) => setRegister(i, { data_type })} />
                </td>
                <td className="px-1 py-0.5 w-20">
                  <Choice
                    label="Bytes"
                    className={CELL}
                    value={r.byte_order}
                    choices={plain(REGISTER_BYTE_ORDERS)}
                    onChange={(byte_order) => setRegister(i, { byte_order })}
                  />
                </td>
                <td className="px-1 py-0.5">
                  <input type="text" aria-label="Label" className={CELL} value={r.label} onChange={(e) => setRegister(i, { label: e.target.value })} />
                </td>
                <td className="px-1 py-0.5 w-20">
                  <input type="text" aria-label="Eenheid" className={CELL} value={r.unit} onChange={(e) => setRegister(i, { unit: e.target.value })} />
                </td>
                <td className="px-1 py-0.5 w-20">
                  <NumberInput label="Schaal" step="0.01" className={CELL} value={r.scale} onChange={(scale) => setRegister(i, { scale })} />
                </td>
                <td className="px-1 py-0.5">
                  <input type="text" aria-label="Groep" className={CELL} value={r.group} onChange={(e) => setRegister(i, { group: e.target.value })} />
                </td>
                <td className="px-1 py-0.5">
                  <button
                    type="button"
                    aria-label="Verwijder register"
                    className="p-1 text-neutral-500 hover:text-red-400"
                    onClick={() => set({ registers: t.registers.filter((_, k) => k !== i) })}
                  >
                    <X size={12} />
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <button
          type="button"
          className="flex items-center gap-1 text-xs text-blue-400 hover:text-blue-300"
          onClick={() => set({ registers: [...t.registers, newTemplateRegister()] })}
        >
          <Plus size={12} /> Register toevoegen
        </button>
      </div>
    </div>
  );
}
