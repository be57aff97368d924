// The desktop program's own commands for the browser tests: one `quorvel_commands --session` per test, started
// at its first call and ended with the test's browser context. Saves and the watch folder are answered by it, so
// files are written and statements batch-processed by the program itself; dialogs stay with the fakes, which
// answer them as the test says.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

// The sanitised test build's driver (scripts/test.d/page.sh builds it), or the one QUORVEL_COMMANDS names.
export const COMMAND_DRIVER =
  process.env.QUORVEL_COMMANDS ??
  fileURLToPath(new URL('../../../../build/test/desktop/quorvel_commands', import.meta.url));

// Why the driver cannot run, or null when it can.
export function missingDriverText() {
  if (existsSync(COMMAND_DRIVER)) return null;
  return (
    `${COMMAND_DRIVER} is missing: build it with \`cmake --build build/test --target quorvel_commands\` ` +
    '(scripts/test.d/page.sh does)'
  );
}

// The commands the fakes hand to the driver.
export const DRIVER_COMMANDS = Object.freeze([
  'native_save_export',
  'watch_folder_process_once',
  'start_watch_folder',
  'stop_watch_folder',
  'get_watch_folder_status',
]);

// A running session: `call(command, args)` resolves with the answer or rejects with the command's error text,
// as the window's bridge does; `close()` ends the session and fails when the driver did not exit cleanly
// (a sanitizer report, a crash), with what it wrote to standard error.
export function startCommandDriver() {
  const missing = missingDriverText();
  if (missing !== null) throw new Error(missing);
  const child = spawn(COMMAND_DRIVER, ['--session'], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, OMP_THREAD_LIMIT: '1' },
  });
  const waiting = [];
  const stderr = [];
  let ended = null;
  const exited = new Promise((resolve) => {
    child.once('close', (code, signal) => {
      ended = signal ?? code;
      for (const pending of waiting.splice(0)) {
        pending.reject(`The command driver ended (${ended}) before answering:\n${stderr.join('')}`);
      }
      resolve({ code, signal });
    });
  });
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => stderr.push(chunk));
  child.stdin.on('error', () => {});  // a driver that died is reported by `close`
  createInterface({ input: child.stdout }).on('line', (line) => {
    const pending = waiting.shift();
    if (pending === undefined) return;
    let reply;
    try {
      reply = JSON.parse(line);
    } catch {
      pending.reject(`The command driver answered a line that is not JSON: ${line}`);
      return;
    }
    if (Object.hasOwn(reply, 'ok')) pending.resolve(reply.ok);
    else pending.reject(reply.error);
  });

  return {
    call(command, args = {}) {
      if (ended !== null) return Promise.reject(`The command driver has ended (${ended})`);
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        child.stdin.write(`${JSON.stringify({ command, args })}\n`);
      });
    },
    async close() {
      child.stdin.end();
      const { code, signal } = await exited;
      if (code !== 0) {
        throw new Error(`quorvel_commands --session ended with ${signal ?? code}:\n${stderr.join('')}`);
      }
    },
  };
}
