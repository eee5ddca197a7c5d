// Reads a JSON list of TeX math sources and prints the ones Debian's KaTeX
// refuses, as a JSON list of {index, source, message}.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const require = createRequire(import.meta.url);
const katex = require('/usr/share/nodejs/katex');

const sources = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const refused = [];
sources.forEach((source, index) => {
  try {
    katex.renderToString(source, { throwOnError: true, displayMode: true });
  } catch (e) {
    refused.push({ index, source, message: String(e.message) });
  }
});
process.stdout.write(JSON.stringify(refused));
