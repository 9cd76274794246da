import { Download, Filter, Loader2, Plus, Search, Trash2, Upload } from 'lucide-react';
import { HelpPopover } from '../frame/help/HelpPopover';
import { CHIP, CONTROL, PRIMARY, SECONDARY } from './controls';
import {
  cardTags,
  categoryLabel,
  emptyListText,
  isUserTemplate,
  SORTS,
  TEMPLATE_CATEGORIES,
  type SortValue,
  type TemplateSummary,
} from './templatesLogic';

export interface TemplateListProps {
  templates: TemplateSummary[];
  loading: boolean;
  search: string;
  category: string;
  sort: SortValue;
  onSearchChange: (text: string) => void;
  onCategoryChange: (value: string) => void;
  onSortChange: (value: SortValue) => void;
  importOpen: boolean;
  importText: string;
  importing: boolean;
  importError: string | null;
  onImportOpen: () => void;
  onImportTextChange: (text: string) => void;
  onImport: () => void;
  onImportCancel: () => void;
  deleteError: string | null;
  onNew: () => void;
  onDetails: (id: string) => void;
  onUseInExplorer: (id: string) => void;
  onExport: (id: string) => void;
  onDelete: (id: string) => void;
}

export function TemplateList(p: TemplateListProps) {
  return (
    <div className="space-y-4" data-testid="templates-list">
      <div className="flex flex-wrap items-center gap-2">
        <div className="relative flex-1 min-w-[220px]">
          <Search size={14} className="absolute left-2.5 top-1/2 -translate-y-1/2 text-neutral-500" />
          <input
            type="text"
            value={p.search}
            onChange={(e) => p.onSearchChange(e.target.value)}
            placeholder="Zoek op fabrikant, model, of trefwoord..."
            className={`${CONTROL} w-full pl-8`}
          />
        </div>
        <div className="flex items-center gap-1.5">
          <Filter size={14} className="text-neutral-500" />
          <select
            aria-label="Categorie"
            className={CONTROL}
            value={p.category}
            onChange={(e) => p.onCategoryChange(e.target.value)}
          >
            {TEMPLATE_CATEGORIES.map((c) => (
              <option key={c.value} value={c.value}>
                {c.label}
              </option>
            ))}
          </select>
        </div>
        <select
          aria-label="Sortering"
          className={CONTROL}
          value={p.sort}
          onChange={(e) => p.onSortChange(e.target.value as SortValue)}
        >
          {SORTS.map((s) => (
            <option key={s.value} value={s.value}>
              {s.label}
            </option>
          ))}
        </select>
        <HelpPopover topic="templates" />
        <div className="flex items-center gap-2 ml-auto">
          <button type="button" className={SECONDARY} onClick={p.onImportOpen}>
            <Upload size={14} /> Importeer
          </button>
          <button type="button" className={PRIMARY} onClick={p.onNew}>
            <Plus size={14} /> Nieuw template
          </button>
        </div>
      </div>

      {p.importOpen && (
        <div className="p-3 rounded-lg bg-neutral-900/50 border border-neutral-700 space-y-2" data-testid="template-import">
          <label className="block text-xs text-neutral-400" htmlFor="template-import-text">
            Plak template JSON:
          </label>
          <textarea
            id="template-import-text"
            rows={4}
            className={`${CONTROL} w-full font-mono text-xs`}
            value={p.importText}
            onChange={(e) => p.onImportTextChange(e.target.value)}
          />
          {p.importError !== null && (
            <div className="text-xs text-red-400 break-words" data-testid="template-import-error">
              {p.importError}
            </div>
          )}
          <div className="flex gap-2">
            <button type="button" className={PRIMARY} disabled={p.importing} onClick={p.onImport}>
              {p.importing && <Loader2 size={12} className="animate-spin" />}
              Importeer
            </button>
            <button type="button" className={SECONDARY} onClick={p.onImportCancel}>
              Annuleren
            </button>
          </div>
        </div>
      )}

      {p.deleteError !== null && (
        <div className="text-sm text-red-400 break-words" data-testid="template-delete-error">
          {p.deleteError}
        </div>
      )}

      {p.loading ? (
        <div className="flex justify-center py-12" data-testid="templates-loading">
          <Loader2 size={24} className="animate-spin text-neutral-500" />
        </div>
      ) : p.templates.length === 0 ? (
        <div className="py-12 text-center text-sm text-neutral-500" data-testid="templates-empty">
          {emptyListText(p.search)}
        </div>
      ) : (
        <div className="grid grid-cols-1 md:grid-cols-2 xl:grid-cols-3 gap-3" data-testid="template-cards">
          {p.templates.map((t) => (
            <TemplateCard key={t.id} template={t} {...p} />
          ))}
        </div>
      )}
    </div>
  );
}

function TemplateCard({
  template: t,
  onDetails,
  onUseInExplorer,
  onExport,
  onDelete,
}: { template: TemplateSummary } & Pick<TemplateListProps, 'onDetails' | 'onUseInExplorer' | 'onExport' | 'onDelete'>) {
  const own = isUserTemplate(t.source);
  const tags = cardTags(t.tags ?? []);
  return (
    <div
      className="flex flex-col p-4 rounded-xl bg-neutral-900/50 border border-neutral-700 hover:border-neutral-600"
      data-template={t.id}
    >
      <div className="text-[11px] uppercase tracking-wide text-neutral-500" data-field="manufacturer">
        {t.manufacturer}
      </div>
      <div className="text-base font-medium text-white" data-field="model">
        {t.model}
      </div>
      <div className="mt-1 text-xs text-neutral-400 line-clamp-2">{t.description}</div>
      <div className="mt-2 flex flex-wrap items-center gap-2 text-xs text-neutral-500">
        <span>{t.register_count} registers</span>
        <span>{categoryLabel(t.category)}</span>
        {own && (
          <span className="text-blue-400" data-field="own">
            Eigen
          </span>
        )}
      </div>
      <div className="mt-2 flex flex-wrap gap-1" data-field="tags">
        {tags.shown.map((tag, i) => (
          <span key={`${i}-${tag}`} className={CHIP}>
            {tag}
          </span>
        ))}
        {tags.more > 0 && <span className="px-1 text-[11px] text-neutral-500">+{tags.more}</span>}
      </div>
      <div className="mt-auto pt-3 flex items-center gap-2">
        <button
          type="button"
          className="px-2.5 py-1 rounded-lg text-xs text-white bg-blue-500 hover:bg-blue-400"
          onClick={() => onUseInExplorer(t.id)}
        >
          Gebruik in Explorer
        </button>
        <button
          type="button"
          className="px-2.5 py-1 rounded-lg text-xs text-neutral-200 bg-neutral-700 hover:bg-neutral-600"
          onClick={() => onDetails(t.id)}
        >
          Details
        </button>
        <button
          type="button"
          aria-label="Export JSON"
          title="Export JSON"
          className="ml-auto p-1.5 rounded-lg text-neutral-400 hover:text-white hover:bg-neutral-700"
          onClick={() => onExport(t.id)}
        >
          <Download size={14} />
        </button>
        {own && (
          <button
            type="button"
            aria-label="Verwijder"
            title="Verwijder"
            className="p-1.5 rounded-lg text-neutral-400 hover:text-red-400 hover:bg-neutral-700"
            onClick={() => onDelete(t.id)}
          >
            <Trash2 size={14} />
          </button>
        )}
      </div>
    </div>
  );
}
