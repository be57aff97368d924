// The stand-in page: names the product, says the review page is missing, shows what the desktop side reports.
const samples = [
  'chase-business-3p.pdf',
  'tampered-discrepancy.pdf',
  'scanned-chase-image.pdf',
  'bofa-crossyear-dec-jan.pdf',
  'wells-fargo-dualcol.pdf',
  'mercury-startup-checking.pdf',
  'month-01.pdf',
  'month-02.pdf',
];

function row(list, label, value, className) {
  const term = document.createElement('dt');
  term.textContent = label;
  const detail = document.createElement('dd');
  detail.textContent = value;
  if (className) detail.className = className;
  list.append(term, detail);
}

async function showRuntime() {
  const list = document.getElementById('runtime');
  const bridge = window.__QUORVEL_DESKTOP__;
  list.replaceChildren();
  if (!bridge || typeof bridge.invoke !== 'function') {
    row(list, 'Status', 'Not running in the desktop window', 'error');
    return;
  }
  try {
    const info = await bridge.invoke('desktop_runtime_info', {});
    row(list, 'Application', `${info.appName} ${info.version}`);
    row(list, 'Engine', info.engineVersion);
    row(list, 'System', `${info.os} ${info.arch}`);
    row(list, 'OCR', info.ocrEngine);
  } catch (error) {
    row(list, 'Status', String(error), 'error');
  }
}

async function showSamples() {
  const list = document.getElementById('samples');
  const items = samples.map((name) => {
    const item = document.createElement('li');
    item.textContent = name;
    return item;
  });
  list.append(...items);
  for (const [index, name] of samples.entries()) {
    const item = items[index];
    try {
      const response = await fetch(`./samples/${name}`);
      const bytes = response.ok ? (await response.arrayBuffer()).byteLength : 0;
      item.textContent = response.ok ? `${name} (${bytes.toLocaleString('en-US')} bytes)` : `${name} (missing)`;
    } catch (error) {
      item.textContent = `${name} (${String(error)})`;
    }
  }
}

showSamples();
showRuntime();
