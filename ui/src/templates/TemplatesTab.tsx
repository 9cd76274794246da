import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge';
import { TemplateDetail } from './TemplateDetail';
import { TemplateEditor } from './TemplateEditor';
import { TemplateList } from './TemplateList';
import {
  copyForEdit,
  createListGate,
  groupRegisters,
  handOffText,
  listArgs,
  newTemplate,
  sortTemplates,
  type DeviceTemplate,
  type SortValue,
  type TemplateSummary,
} from './templatesLogic';

const HANDOFF_KEY = 'template_for_explorer';

export async function writeClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    // A refused clipboard is not reported.
  }
}

export function TemplatesTab({ onSwitchTab }: { onSwitchTab?: (name: string) => void }) {
  const [templates, setTemplates] = useState<TemplateSummary[]>([]);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState('all');
  const [sort, setSort] = useState<SortValue>('alpha');
  const [loading, setLoading] = useState(false);
  const [selected, setSelected] = useState<DeviceTemplate | null>(null);
  const [openGroups, setOpenGroups] = useState<Set<string>>(() => new Set());
  const [editing, setEditing] = useState<DeviceTemplate | null>(null);
  const [importOpen, setImportOpen] = useState(false);
  const [importText, setImportText] = useState('');
  const [importing, setImporting] = useState(false);
  const [importError, setImportError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [deleteError, setDeleteError] = useState<string | null>(null);

  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The newest query wins: an older answer that arrives late is dropped.
  const gate = useRef(createListGate());
  const refreshTemplates = useCallback(async () => {
    const seq = gate.current.begin();
    setLoading(true);
    try {
      const list = await invoke<TemplateSummary[]>('list_templates', listArgs(search, category));
      if (mounted.current && Array.isArray(list) && gate.current.accept(seq)) setTemplates(sortTemplates(list, sort));
    } catch {
      // The list stays as it was.
    } finally {
      if (mounted.current && gate.current.isLatest(seq)) setLoading(false);
    }
  }, [search, category, sort]);

  useEffect(() => {
    void refreshTemplates();
  }, [refreshTemplates]);

  const loadTemplate = async (id: string): Promise<DeviceTemplate | null> => {
    try {
      const t = await invoke<DeviceTemplate>('load_template', { id });
      return mounted.current && t && typeof t === 'object' ? t : null;
    } catch {
      return null;
    }
  };

  const openDetails = async (id: string) => {
    const t = await loadTemplate(id);
    if (!t) return;
    setOpenGroups(new Set(groupRegisters(t.registers ?? []).map((g) => g.name)));
    setSelected(t);
  };

  const handOff = (t: DeviceTemplate) => {
    try {
      window.sessionStorage.setItem(HANDOFF_KEY, handOffText(t));
    } catch {
      // The Explorer then simply opens without a preset.
    }
    onSwitchTab?.('explorer');
  };

  const handOffById = async (id: string) => {
    const t = await loadTemplate(id);
    if (t) handOff(t);
  };

  const exportTemplate = async (id: string) => {
    try {
      const text = await invoke<string>('export_template', { id });
      await writeClipboard(String(text));
    } catch {
      // Nothing is shown for a failed export.
    }
  };

  const deleteTemplate = async (id: string) => {
    setDeleteError(null);
    try {
      await invoke('delete_user_template', { id });
    } catch (err) {
      console.error('Delete failed:', err);
      if (mounted.current) setDeleteError(String(err));
      return;
    }
    if (mounted.current) void refreshTemplates();
  };

  // Refs guard against a second press landing before the disabled button is drawn.
  const importBusy = useRef(false);
  const importTemplate = async () => {
    const json = importText.trim();
    if (json === '' || importBusy.current) return;
    importBusy.current = true;
    setImporting(true);
    setImportError(null);
    try {
      await invoke('import_template', { json });
      if (!mounted.current) return;
      setImportOpen(false);
      setImportText('');
      void refreshTemplates();
    } catch (err) {
      if (mounted.current) setImportError(String(err));
    } finally {
      importBusy.current = false;
      if (mounted.current) setImporting(false);
    }
  };

  const saveBusy = useRef(false);
  const saveTemplate = async () => {
    if (!editing || saveBusy.current) return;
    saveBusy.current = true;
    setSaving(true);
    setSaveError(null);
    try {
      await invoke('save_user_template', { template: editing });
      if (!mounted.current) return;
      setEditing(null);
      void refreshTemplates();
    } catch (err) {
      console.error('Save failed:', err);
      if (mounted.current) setSaveError(String(err));
    } finally {
      saveBusy.current = false;
      if (mounted.current) setSaving(false);
    }
  };

  const openEditor = (t: DeviceTemplate) => {
    setSaveError(null);
    setEditing(t);
  };

  if (editing) {
    return (
      <TemplateEditor
        template={editing}
        saving={saving}
        error={saveError}
        onChange={setEditing}
        onSave={() => void saveTemplate()}
        onCancel={() => {
          setEditing(null);
          setSaveError(null);
        }}
        onCopyJson={(text) => void writeClipboard(text)}
      />
    );
  }

  if (selected) {
    return (
      <TemplateDetail
        template={selected}
        openGroups={openGroups}
        onOpenGroupsChange={setOpenGroups}
        onBack={() => setSelected(null)}
        onUseInExplorer={() => handOff(selected)}
        onCopyAndEdit={() => {
          openEditor(copyForEdit(selected));
          setSelected(null);
        }}
        onExport={() => void exportTemplate(selected.id)}
      />
    );
  }

  return (
    <TemplateList
      templates={templates}
      loading={loading}
      search={search}
      category={category}
      sort={sort}
      onSearchChange={setSearch}
      onCategoryChange={setCategory}
      onSortChange={setSort}
      importOpen={importOpen}
      importText={importText}
      importing={importing}
      importError={importError}
      onImportOpen={() => setImportOpen(true)}
      onImportTextChange={setImportText}
      onImport={() => void importTemplate()}
      onImportCancel={() => {
        setImportOpen(false);
        setImportText('');
        setImportError(null);
      }}
      deleteError={deleteError}
      onNew={() => openEditor(newTemplate())}
      onDetails={(id) => void openDetails(id)}
      onUseInExplorer={(id) => void handOffById(id)}
      onExport={(id) => void exportTemplate(id)}
      onDelete={(id) => void deleteTemplate(id)}
    />
  );
}
