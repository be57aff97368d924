// The page's query parameters, read once when the engine is ready: `bank` names the user's bank for the ingest
// screen, `handoff` asks for files handed over by another page of this origin, `sample` opens a sample statement.
import { sampleById } from '../samples.js';

// { bankSlug, handoff, sample } from a query text such as location.search. `handoff` counts only as exactly "1"
// or "true" and then `sample` is not looked at; an unknown sample id is ignored.
export function readPageParameters(search) {
  const parameters = new URLSearchParams(search);
  const bank = (parameters.get('bank') ?? '').trim();
  const handoffValue = (parameters.get('handoff') ?? '').trim();
  const handoff = handoffValue === '1' || handoffValue === 'true';
  const sampleId = handoff ? '' : (parameters.get('sample') ?? '').trim().toLowerCase();
  return {
    bankSlug: bank === '' ? null : bank,
    handoff,
    sample: sampleId === '' ? null : sampleById(sampleId),
  };
}
