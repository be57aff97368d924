// Calls an entry point of the in-page engine with texts and unpacks its result block (see engine.cpp).
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function callEngine(module, name, texts) {
  const entry = module[`_${name}`];
  if (typeof entry !== 'function') throw new Error(`The engine has no entry point ${name}`);
  const argumentPointers = [];
  try {
    const args = [];
    for (const text of texts) {
      const bytes = encoder.encode(String(text));
      const pointer = module._engine_alloc(bytes.length);
      if (pointer === 0) throw new Error('The engine is out of memory');
      argumentPointers.push(pointer);
      module.HEAPU8.set(bytes, pointer);
      args.push(pointer, bytes.length);
    }
    const block = entry(...args);
    if (block === 0) throw new Error('The engine is out of memory');
    try {
      const status = module._engine_result_status(block);
      const size = module._engine_result_size(block);
      const data = module._engine_result_data(block);
      // The heap may have grown during the call, so take the view afresh.
      const payload = module.HEAPU8.slice(data, data + size);
      return { ok: status === 0, payload };
    } finally {
      module._engine_free(block);
    }
  } finally {
    for (const pointer of argumentPointers) module._engine_free(pointer);
  }
}

// Text answer of an entry point; its error text is thrown as an Error.
export function callEngineText(module, name, ...texts) {
  const { ok, payload } = callEngine(module, name, texts);
  const text = decoder.decode(payload);
  if (!ok) throw new Error(text);
  return text;
}

// Binary answer of an entry point as a Uint8Array; its error text is thrown as an Error.
export function callEngineBytes(module, name, ...texts) {
  const { ok, payload } = callEngine(module, name, texts);
  if (!ok) throw new Error(decoder.decode(payload));
  return payload;
}
