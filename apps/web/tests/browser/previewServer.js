// Starts `vite preview` of the built page on a free loopback port for the browser tests and stops it after.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { missingDriverText } from './commandDriver.js';

const webDirectory = fileURLToPath(new URL('../..', import.meta.url));

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitUntilServing(address, server, output) {
  const deadline = Date.now() + 3 * 60_000;
  while (Date.now() < deadline) {
    if (server.exitCode !== null) throw new Error(`vite preview ended early:\n${output.join('')}`);
    try {
      const response = await fetch(address);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`vite preview did not answer at ${address}:\n${output.join('')}`);
}

export default async function setup({ provide }) {
  if (!existsSync(new URL('../../dist/index.html', import.meta.url))) {
    throw new Error('apps/web/dist is missing: run scripts/build-web.sh first');
  }
  const missingDriver = missingDriverText();
  if (missingDriver !== null) throw new Error(missingDriver);
  const port = await freePort();
  const output = [];
  const server = spawn(
    process.execPath,
    ['node_modules/vite/bin/vite.js', 'preview', '--host', '127.0.0.1', '--port', String(port), '--strictPort'],
    { cwd: webDirectory, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  server.stdout.on('data', (chunk) => output.push(String(chunk)));
  server.stderr.on('data', (chunk) => output.push(String(chunk)));
  const address = `http://127.0.0.1:${port}/`;
  try {
    await waitUntilServing(address, server, output);
  } catch (error) {
    server.kill('SIGTERM');
    throw error;
  }
  provide('pageAddress', address);
  return () =>
    new Promise((resolve) => {
      if (server.exitCode !== null) return resolve();
      server.once('exit', () => resolve());
      server.kill('SIGTERM');
    });
}
