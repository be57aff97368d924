// Loads the browser build of the in-page engine (build/wasm) for the Node tests, passing the .wasm bytes.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const root = fileURLToPath(new URL('../../../', import.meta.url));
export const wasmPath = `${root}build/wasm/quorvel_engine.wasm`;
const { default: createModule } = await import(`${root}build/wasm/quorvel_engine.mjs`);
export const engine = await createModule({ wasmBinary: readFileSync(wasmPath) });
