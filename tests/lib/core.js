'use strict';
// Loads the joined core script, the very text that the pages get, into a
// fresh vm context. The build writes it; PELORIN_CORE_JS names the file.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const CORE_JS =
  process.env.PELORIN_CORE_JS || path.resolve(__dirname, '..', '..', 'build', 'test', 'web', 'core.js');

// The browser facilities the scripts use that a bare vm context lacks.
function browserGlobals() {
  return { TextEncoder, TextDecoder, atob, btoa };
}

// With { bare: true } the context holds only the language's own built-ins.
// `globals` adds stand-ins for page facilities (document, storage, timers);
// the context is its own `window`.
function load({ bare = false, globals = {} } = {}) {
  let code;
  try {
    code = fs.readFileSync(CORE_JS, 'utf8');
  } catch (e) {
    throw new Error(`cannot read the core script ${CORE_JS} (build it first): ${e.message}`);
  }
  const context = vm.createContext(Object.assign(bare ? {} : browserGlobals(), globals));
  if (!bare) context.window = context;
  vm.runInContext(code, context, { filename: CORE_JS });
  return { Common: context.Common, Core: context.Core, context };
}

// Objects made in the context have the context's prototypes, which
// deepStrictEqual tells apart from ours; a JSON copy brings them over.
function plain(v) {
  return JSON.parse(JSON.stringify(v));
}

module.exports = { CORE_JS, load, plain };
