import { describe, expect, it } from 'vitest';
import { readPageParameters } from '../../src/startup/parameters.js';
import { addressWithoutHandoff } from '../../src/startup/handoff.js';

describe('readPageParameters', () => {
  it.each([
    ['?handoff=TRUE&sample=chase', { bankSlug: null, handoff: false, sample: 'chase' }],
    ['?handoff=1&sample=chase', { bankSlug: null, handoff: true, sample: null }],
    ['?handoff=%20true%20', { bankSlug: null, handoff: true, sample: null }],
    ['?handoff=yes&sample=merge', { bankSlug: null, handoff: false, sample: 'merge' }],
    ['?sample=CHASE', { bankSlug: null, handoff: false, sample: 'chase' }],
    ['?sample=%20Tampered%20', { bankSlug: null, handoff: false, sample: 'tampered' }],
    ['?sample=unknown-bank', { bankSlug: null, handoff: false, sample: null }],
    ['?bank= wells-fargo ', { bankSlug: 'wells-fargo', handoff: false, sample: null }],
    ['?bank=%20%20', { bankSlug: null, handoff: false, sample: null }],
    ['', { bankSlug: null, handoff: false, sample: null }],
  ])('%j reads %j', (search, expected) => {
    const read = readPageParameters(search);
    expect({ ...read, sample: read.sample?.id ?? null }).toEqual(expected);
  });

  it('hands over the whole sample entry', () => {
    expect(readPageParameters('?sample=merge').sample.files).toEqual([
      './samples/month-01.pdf',
      './samples/month-02.pdf',
    ]);
  });
});

describe('addressWithoutHandoff', () => {
  it.each([
    [{ pathname: '/', search: '?bank=x&handoff=1', hash: '#f' }, '/?bank=x#f'],
    [{ pathname: '/app/index.html', search: '?handoff=1', hash: '' }, '/app/index.html'],
    [{ pathname: '/', search: '?handoff=true&bank=a%20b&sample=chase', hash: '' }, '/?bank=a%20b&sample=chase'],
    [{ pathname: '/', search: '?hand%6Fff=1&bank=x', hash: '#top' }, '/?bank=x#top'],
    [{ pathname: '/', search: '?handoffs=1', hash: '' }, '/?handoffs=1'],
    [{ pathname: '/', search: '', hash: '#f' }, '/#f'],
  ])('%j becomes %s', (location, address) => {
    expect(addressWithoutHandoff(location)).toBe(address);
  });
});
