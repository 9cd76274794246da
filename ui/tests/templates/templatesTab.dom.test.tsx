// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { TemplatesTab } from '../../src/templates/TemplatesTab';
import { flush, installFakeBridge } from '../fakeBridge';

let bridge: ReturnType<typeof installFakeBridge>;

const row = (model: string) => ({
  id: model,
  manufacturer: 'Eastron',
  model,
  description: '',
  category: 'energy-meter',
  register_count: 1,
  tags: [],
  source: 'builtin',
});

const shownModels = () => Array.from(document.querySelectorAll('[data-field="model"]')).map((e) => e.textContent);
const searchBox = () => screen.getByPlaceholderText('Zoek op fabrikant, model, of trefwoord...');

beforeEach(() => {
  bridge = installFakeBridge(window as unknown as { __plovarin?: unknown });
});
afterEach(() => cleanup());

describe('templates list queries', () => {
  it('asks once per keystroke with the text so far, trimmed, and leaves out filters that filter nothing', async () => {
    render(<TemplatesTab />);
    for (const text of ['k', 'kw', 'kwh', ' kwh ', '  ']) fireEvent.change(searchBox(), { target: { value: text } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Categorie' }), { target: { value: 'energy-meter' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Categorie' }), { target: { value: 'all' } });
    expect(bridge.of('list_templates').map((c) => c.args)).toEqual([
      {},
      { search: 'k' },
      { search: 'kw' },
      { search: 'kwh' },
      { search: 'kwh' },
      {},
      { category: 'energy-meter' },
      {},
    ]);
  });

  it('drops an answer that arrives after a newer one was applied', async () => {
    render(<TemplatesTab />);
    fireEvent.change(searchBox(), { target: { value: 's' } });
    fireEvent.change(searchBox(), { target: { value: 'sdm6' } });
    const [first, older, newer] = bridge.of('list_templates');
    await act(async () => {
      first.resolve([row('SDM120'), row('SDM630')]);
      newer.resolve([row('SDM630')]);
      await flush();
    });
    expect(shownModels()).toEqual(['SDM630']);
    await act(async () => {
      older.resolve([row('SDM120'), row('SDM230'), row('SDM630')]);
      await flush();
    });
    expect(shownModels()).toEqual(['SDM630']);
  });

  it('keeps the spinner until the newest query ends, and keeps the last applied list when that query fails', async () => {
    render(<TemplatesTab />);
    await act(async () => {
      bridge.of('list_templates')[0].resolve([row('SDM120')]);
      await flush();
    });
    fireEvent.change(searchBox(), { target: { value: 'x' } });
    fireEvent.change(searchBox(), { target: { value: 'xy' } });
    const [, older, newer] = bridge.of('list_templates');
    await act(async () => {
      older.resolve([row('SDM230')]);
      await flush();
    });
    expect(screen.queryByTestId('templates-loading')).not.toBeNull();
    await act(async () => {
      newer.reject('DB error: disk I/O error');
      await flush();
    });
    expect(screen.queryByTestId('templates-loading')).toBeNull();
    expect(shownModels()).toEqual(['SDM230']);
  });
});
