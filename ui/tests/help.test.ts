import { describe, expect, it } from 'vitest';
import { resolveHelp } from '../src/frame/help/HelpPopover';
import { getHelpTopic, HELP_TOPICS } from '../src/frame/help/topics';

describe('help topics', () => {
  it('holds 26 topics keyed by their own id, 9 with an example', () => {
    const topics = Object.values(HELP_TOPICS);
    expect(topics).toHaveLength(26);
    expect(topics.every((t) => HELP_TOPICS[t.id] === t && t.content.length > 0)).toBe(true);
    expect(topics.filter((t) => t.example).length).toBe(9);
  });
  it.each([
    ['slave-id', 'Slave ID / Unit ID'],
    ['crc', 'CRC (Cyclic Redundancy Check)'],
    ['Parity', undefined],
    ['parity ', undefined],
    ['toString', undefined],
    ['', undefined],
  ])('getHelpTopic(%j)', (id, title) => {
    expect(getHelpTopic(id)?.title).toBe(title);
  });
  it('keeps the accents and punctuation of the texts', () => {
    expect(getHelpTopic('float32')?.content).toContain('21.3°C');
    expect(getHelpTopic('register-scanner')?.content).toContain('tegelijk — dat');
    expect(getHelpTopic('scale-factor')?.example).toBe('Raw: 2304 × schaal 0.1 = 230.4V');
    expect(getHelpTopic('parity')?.content).toContain('"None" (8N1)');
  });
});

describe('what a help button shows', () => {
  it.each([
    ['a topic with an example', 'slave-id', undefined, 'Slave ID / Unit ID', true],
    ['a topic wins over text', 'crc', 'eigen tekst', 'CRC (Cyclic Redundancy Check)', false],
    ['an unknown topic falls back to text', 'nope', 'eigen tekst', undefined, false],
  ])('%s', (_n, topic, text, title, example) => {
    const help = resolveHelp(topic, text);
    expect(help?.title).toBe(title);
    expect(Boolean(help?.example)).toBe(example);
  });
  it.each([
    ['empty text and no topic', undefined, ''],
    ['a topic in the wrong case without text', 'Parity', undefined],
    ['nothing at all', undefined, undefined],
  ])('shows nothing for %s', (_n, topic, text) => {
    expect(resolveHelp(topic, text)).toBeNull();
  });
});
