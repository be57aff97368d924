// The entry points as the page calls them, added to the module object: texts in, a text (or, for the workbook,
// an object) out, and the engine's error text thrown as an Error. Linked in with em++ --post-js, so it shares
// the module's scope (Module, HEAPU8) and its functions are called only after the module has started.
(function addEntryPoints() {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // Copies the texts in, calls the C entry point, and returns [ok, payload text]; the result block and every
  // argument are released whatever happens.
  function call(name, texts) {
    const entry = Module['_' + name];
    const pointers = [];
    try {
      const args = [];
      for (const text of texts) {
        const bytes = encoder.encode(String(text));
        const pointer = Module['_engine_alloc'](bytes.length);
        if (pointer === 0) throw new Error('The engine is out of memory');
        pointers.push(pointer);
        HEAPU8.set(bytes, pointer);
        args.push(pointer, bytes.length);
      }
      const block = entry(...args);
      if (block === 0) throw new Error('The engine is out of memory');
      try {
        const ok = Module['_engine_result_status'](block) === 0;
        const size = Module['_engine_result_size'](block);
        const data = Module['_engine_result_data'](block);
        // The heap may have grown during the call, so the view is taken only now.
        return [ok, decoder.decode(HEAPU8.subarray(data, data + size))];
      } finally {
        Module['_engine_free'](block);
      }
    } finally {
      for (const pointer of pointers) Module['_engine_free'](pointer);
    }
  }

  function callText(name, ...texts) {
    const [ok, text] = call(name, texts);
    if (!ok) throw new Error(text);
    return text;
  }

  Module['engine_version'] = () => callText('engine_version');
  Module['parse_statement_spans'] = (spansJson, fileName) => callText('parse_statement_spans', spansJson, fileName);
  Module['reconcile_statement_json'] = (statementJson) => callText('reconcile_statement_json', statementJson);
  Module['recheck_session_open'] = (statementJson) => callText('recheck_session_open', statementJson);
  Module['recheck_session_parse'] = (spansJson, fileName) => callText('recheck_session_parse', spansJson, fileName);
  Module['recheck_session_update'] = (changesJson) => callText('recheck_session_update', changesJson);
  Module['merge_statements_json'] = (statementsJson) => callText('merge_statements_json', statementsJson);
  Module['export_statement_text'] = (statementJson, format) =>
    callText('export_statement_text', statementJson, format);
  Module['export_statement_xlsx'] = (statementJson) => {
    const text = callText('export_statement_xlsx', statementJson);
    try {
      return JSON.parse(text);
    } catch (error) {
      throw new Error('WASM serialization error: ' + (error && error.message ? error.message : String(error)));
    }
  };
})();
