// The font corpus's JavaScript producers: pdf-lib, jsPDF and pdfmake, each with its standard fonts and, where it
// can, an embedded TrueType font. Usage: NODE_PATH=<node_modules> node js-producers.js OUT_DIR STATEMENT_TXT
const fs = require('fs');
const path = require('path');

const [out, textPath] = process.argv.slice(2);
const pages = fs.readFileSync(textPath, 'utf8').split('\f').map((page) => page.split('\n').filter((l) => l.trim()));
const dejavu = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
// The standard fonts of these libraries write WinAnsi only.
const winAnsi = (line) => line.replace(/[^\x20-\x7e\u00a0-\u00ff\u20ac\u2013\u2014\u2018\u2019\u201c\u201d\u2022\u2026\u2122]/g, '?');

async function pdfLib() {
  const { PDFDocument, StandardFonts } = require('pdf-lib');
  for (const [name, embed] of [['standard', null], ['dejavu', dejavu]]) {
    const doc = await PDFDocument.create();
    let font;
    if (embed) {
      doc.registerFontkit(require('@pdf-lib/fontkit'));
      font = await doc.embedFont(fs.readFileSync(embed), { subset: true });
    } else {
      font = await doc.embedFont(StandardFonts.Helvetica);
    }
    for (const lines of pages) {
      const page = doc.addPage([612, 792]);
      lines.forEach((line, i) => page.drawText(embed ? line : winAnsi(line), { x: 50, y: 740 - i * 16, size: 10, font }));
    }
    fs.writeFileSync(path.join(out, `pdf-lib-${name}.pdf`), await doc.save());
  }
}

function jsPdf() {
  const { jsPDF } = require('jspdf');
  for (const name of ['standard', 'dejavu']) {
    const doc = new jsPDF({ unit: 'pt', format: 'letter' });
    if (name === 'dejavu') {
      doc.addFileToVFS('DejaVuSans.ttf', fs.readFileSync(dejavu).toString('base64'));
      doc.addFont('DejaVuSans.ttf', 'DejaVu', 'normal');
      doc.setFont('DejaVu');
    }
    pages.forEach((lines, p) => {
      if (p > 0) doc.addPage();
      lines.forEach((line, i) => doc.text(name === 'dejavu' ? line : winAnsi(line), 50, 50 + i * 16));
    });
    fs.writeFileSync(path.join(out, `jspdf-${name}.pdf`), Buffer.from(doc.output('arraybuffer')));
  }
}

// pdfmake 0.3 (server side): fonts by path, the document written by the library itself.
async function pdfMake() {
  const pdfmake = require('pdfmake');
  pdfmake.setFonts({ DejaVu: { normal: dejavu, bold: dejavu, italics: dejavu, bolditalics: dejavu } });
  if (pdfmake.setLocalAccessPolicy) pdfmake.setLocalAccessPolicy(() => true);
  const content = pages.flatMap((lines, p) => lines.map((text, i) => ({ text, pageBreak: p > 0 && i === 0 ? 'before' : undefined })));
  await pdfmake.createPdf({ content, defaultStyle: { font: 'DejaVu', fontSize: 10 } }).write(path.join(out, 'pdfmake-dejavu.pdf'));
}

(async () => {
  for (const [name, make] of [['pdf-lib', pdfLib], ['jsPDF', jsPdf], ['pdfmake', pdfMake]]) {
    try {
      await make();
    } catch (error) {
      console.error(`js-producers: ${name}: ${error.message}`);
    }
  }
})();
