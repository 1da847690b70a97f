#!/usr/bin/env node
// Parses PowerShell with tree-sitter-powershell's grammar and reports every
// syntax fault as FILE:LINE:COLUMN, so that a script nobody could run on
// Windows fails the test here, where there is no PowerShell.
//
//   node ps_parse.js --modules DIR FILE...    each FILE ('-': standard input)
//   node ps_parse.js --modules DIR --readme README.txt
//   node ps_parse.js --modules DIR --commands KNOWN FILE...
//
// DIR holds node_modules with web-tree-sitter and tree-sitter-powershell
// (scripts/check-powershell installs them there). --readme parses the
// PowerShell blocks of README.txt: the lines indented by four spaces after
// a paragraph that ends with ':' and says "PowerShell". A block that looks
// like PowerShell under any other paragraph is a fault too, so that no
// PowerShell in it goes unparsed.
//
// --commands checks what the FILEs (scripts, .ps1, and the modules they
// load from their own folder, .psm1) call, which only running them would
// show otherwise, on whatever path of theirs first reaches the call: every
// command is a function of the file itself, one that a module the file
// loads exports, or a name of KNOWN (a list of cmdlets, one a line, '#'
// starting a comment); a module a script names ('NAME.psm1') is among the
// FILEs; a module exports only functions it defines, each used by a script
// that loads it, and defines none that it neither exports nor uses; and no
// script defines a function of the same name as one it loads, which would
// hide the module's.
//
// Exit status: 0 all parsed, 1 a syntax fault (or a README block that looks
// like PowerShell and is not marked so), 2 the check itself could not run.
'use strict';

const fs = require('node:fs');
// V8's optimising compiler spends seconds on the grammar's lexer, far more
// than all the parsing here: the baseline compiler alone starts in 0.3 s.
require('node:v8').setFlagsFromString('--liftoff-only');
const path = require('node:path');
const { createRequire } = require('node:module');

function usage(message) {
  process.stderr.write(`ps_parse: ${message}\n` +
    'usage: ps_parse.js --modules DIR FILE...\n' +
    '       ps_parse.js --modules DIR --readme README.txt\n' +
    '       ps_parse.js --modules DIR --commands KNOWN FILE...\n');
  process.exit(2);
}

async function loadParser(modules) {
  const requireFrom = createRequire(path.join(path.resolve(modules), 'package.json'));
  const { Parser, Language } = requireFrom('web-tree-sitter');
  await Parser.init();
  const language = await Language.load(
    requireFrom.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm'));
  const parser = new Parser();
  parser.setLanguage(language);
  return parser;
}

function shown(text) {
  const trimmed = text.trimEnd();
  return JSON.stringify(trimmed.length > 40 ? trimmed.slice(0, 40) + '...' : trimmed);
}

// The faults of one text: each ERROR node (not the ones inside it, which
// only repeat it) and each MISSING node, as {row, column, message}; rows and
// columns from 0.
function faults(parser, text) {
  // PowerShell ends a line at CR LF, LF or a lone CR: all become LF here,
  // and a last line without its end gets one.
  const plain = text.replace(/\r\n?/g, '\n');
  const tree = parser.parse(plain + '\n');
  const lastRow = plain.replace(/\n$/, '').split('\n').length - 1;
  const found = [];
  const visit = (node) => {
    if (node.isMissing) {
      found.push({ ...node.startPosition, message: `missing ${node.type}` });
      return;
    }
    if (node.isError) {
      // The end is just past the node: at a line's start, the line before.
      const last = Math.min(node.endPosition.row - (node.endPosition.column === 0 ? 1 : 0), lastRow);
      const end = last > node.startPosition.row ? ` (to line ${last + 1})` : '';
      found.push({ ...node.startPosition, message: `syntax error at ${shown(node.text)}${end}` });
      return;
    }
    if (!node.hasError) return;
    const before = found.length;
    for (const child of node.children) visit(child);
    // The grammar marks some missing tokens (an empty command name, say)
    // only as an error below a node, with neither flag on any child: that
    // node is the fault, or a broken text would pass.
    if (found.length === before) {
      found.push({ ...node.startPosition, message: node.text === '' ?
        `missing ${node.type}` : `syntax error in ${node.type} at ${shown(node.text)}` });
    }
  };
  visit(tree.rootNode);
  // The grammar takes a try with neither catch nor finally, which
  // PowerShell refuses to parse.
  for (const node of tree.rootNode.descendantsOfType('try_statement')) {
    if (!node.children.some((child) => child.type === 'catch_clauses' || child.type === 'finally_clause')) {
      found.push({ ...node.startPosition, message: 'try without catch or finally' });
    }
  }
  found.sort((a, b) => a.row - b.row || a.column - b.column);
  tree.delete();
  return found;
}

// README.txt's indented blocks, each with the paragraph before it:
// [{paragraph, line (1-based, of its first line), lines, colon}].
function readmeBlocks(text) {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  const blocks = [];
  let paragraph = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (line.trim() === '') {
      i++;
      continue;
    }
    if (!line.startsWith('    ')) {
      // A paragraph is a run of unindented lines: one that follows a blank
      // or an indented line starts the next.
      if (i === 0 || lines[i - 1].trim() === '' || lines[i - 1].startsWith('    ')) {
        paragraph = [];
      }
      paragraph.push(line);
      i++;
      continue;
    }
    const start = i;
    const block = [];
    while (i < lines.length && (lines[i].startsWith('    ') || lines[i].trim() === '')) {
      block.push(lines[i].slice(4));
      i++;
    }
    while (block.length && block[block.length - 1].trim() === '') block.pop();
    const said = paragraph.join(' ');
    blocks.push({ paragraph: said, line: start + 1, lines: block, colon: /:\s*$/.test(said) });
    paragraph = [];
  }
  return blocks;
}

// What the paragraph before a block says it is.
function blockKind(block) {
  if (!block.colon) return 'text';
  if (/powershell/i.test(block.paragraph)) return 'powershell';
  if (/command prompt/i.test(block.paragraph) || /\.cmd\b/i.test(block.paragraph)) return 'cmd';
  return 'other';
}

// PowerShell's approved verbs and the two common aliases' verbs: a line that
// starts with VERB-Noun, or pipes into one, is a cmdlet.
const VERBS = ('Add Approve Assert Backup Block Build Checkpoint Clear Close Compare Complete ' +
  'Compress Confirm Connect Convert ConvertFrom ConvertTo Copy Debug Deny Deploy Disable ' +
  'Disconnect Dismount Edit Enable Enter Exit Expand Export Find ForEach Format Get Grant ' +
  'Group Hide Import Initialize Install Invoke Join Limit Lock Measure Merge Mount Move New ' +
  'Open Optimize Out Ping Pop Protect Publish Push Read Receive Redo Register Remove Rename ' +
  'Repair Request Reset Resize Resolve Restart Restore Resume Revoke Save Search Select Send ' +
  'Set Show Skip Sort Split Start Step Stop Submit Suspend Switch Sync Tee Test Trace ' +
  'Unblock Undo Uninstall Unlock Unprotect Unpublish Unregister Update Use Wait Watch ' +
  'Where Write').split(' ').join('|');
const CMDLET = `(?:${VERBS})-[A-Z][A-Za-z]+\\b`;
const POWERSHELL_LOOK = [
  /^\$/,                                   // $variable = ...
  new RegExp(`^${CMDLET}`),                // Get-ADComputer ...
  new RegExp(`\\|\\s*${CMDLET}`),          // ... | Where-Object
  /^(?:foreach|if|elseif|switch|while|try|catch|function|param)\s*[({]/i,
  /^&\s*["'$]/,                            // & $cli --json
  /^\[[A-Za-z][\w.]*\]::/,                 // [Console]::OutputEncoding
  new RegExp(`^\\(\\s*${CMDLET}`),           // (Get-Date).AddDays(-60)
  /^\.\\\S+\.ps1\b/i,                      // .\kestrum-setup-reports.ps1
];

function looksLikePowerShell(lines) {
  for (let n = 0; n < lines.length; n++) {
    const line = lines[n].trim();
    if (POWERSHELL_LOOK.some((pattern) => pattern.test(line))) return n;
  }
  return -1;
}

// What one file defines, calls, exports and loads, from its syntax tree:
// {defined: Map(lower name -> {name, row, column}), calls: [{name, row,
// column}], exports: [{name, row, column}], loads: [{name, row, column}]}.
function commandsOf(parser, text) {
  const tree = parser.parse(text.replace(/\r\n?/g, '\n') + '\n');
  const at = (node, name) => ({ name, row: node.startPosition.row, column: node.startPosition.column });
  const unquoted = (node) => node.text.replace(/^['"]|['"]$/g, '');
  const found = { defined: new Map(), calls: [], exports: [], loads: [] };
  for (const node of tree.rootNode.descendantsOfType('function_name')) {
    const name = node.text.replace(/^(?:global|script|local|private):/i, '');
    found.defined.set(name.toLowerCase(), at(node, name));
  }
  for (const node of tree.rootNode.descendantsOfType('command')) {
    const nameNode = node.childForFieldName('command_name');
    if (!nameNode || nameNode.type !== 'command_name') continue;  // & $variable
    found.calls.push(at(nameNode, nameNode.text));
    if (nameNode.text.toLowerCase() === 'export-modulemember') {
      for (const literal of node.descendantsOfType('string_literal')) {
        found.exports.push(at(literal, unquoted(literal)));
      }
    }
  }
  for (const literal of tree.rootNode.descendantsOfType('string_literal')) {
    const name = unquoted(literal);
    if (/^[\w.-]+\.psm1$/i.test(name)) found.loads.push(at(literal, name));
  }
  tree.delete();
  return found;
}

// The faults of --commands over the given files, as {name (of the file),
// row, column, message}.
function commandFaults(parser, known, files) {
  const faults = [];
  const fault = (file, where, message) => faults.push({ name: file.name, row: where.row, column: where.column, message });
  const modules = new Map();
  for (const file of files) {
    file.found = commandsOf(parser, file.text);
    if (/\.psm1$/i.test(file.name)) modules.set(path.basename(file.name).toLowerCase(), file);
  }
  const used = new Map();  // module -> lower names that its scripts call
  for (const file of files) {
    const { defined, calls, loads } = file.found;
    const isModule = /\.psm1$/i.test(file.name);
    const exported = new Map();  // lower name -> module
    if (!isModule) {
      for (const load of loads) {
        const module = modules.get(load.name.toLowerCase());
        if (!module) {
          fault(file, load, `loads ${load.name}, which is not shipped beside it`);
          continue;
        }
        if (!used.has(module)) used.set(module, new Set());
        for (const name of module.found.exports) exported.set(name.name.toLowerCase(), module);
      }
      for (const [lower, where] of defined) {
        if (exported.has(lower)) {
          fault(file, where, `defines ${where.name}, which ${path.basename(exported.get(lower).name)} ` +
            'exports: the copy here would hide the module\'s');
        }
      }
    }
    for (const call of calls) {
      const lower = call.name.toLowerCase();
      if (defined.has(lower) || known.has(lower)) continue;
      if (exported.has(lower)) {
        used.get(exported.get(lower)).add(lower);
        continue;
      }
      const hidden = [...modules.values()].find((module) => module.found.defined.has(lower));
      fault(file, call, hidden && exported.size ?
        `calls ${call.name}, which ${path.basename(hidden.name)} defines but does not export` :
        `calls ${call.name}, which is neither defined here, nor exported by a module this file ` +
        'loads, nor a cmdlet of the known list');
    }
  }
  for (const module of modules.values()) {
    const { defined, calls, exports } = module.found;
    const exportedNames = new Set(exports.map((name) => name.name.toLowerCase()));
    const calledHere = new Set(calls.map((call) => call.name.toLowerCase()));
    const calledByScripts = used.get(module) || new Set();
    for (const name of exports) {
      const lower = name.name.toLowerCase();
      if (!defined.has(lower)) {
        fault(module, name, `exports ${name.name}, which it does not define`);
      } else if (!calledByScripts.has(lower)) {
        fault(module, name, `exports ${name.name}, which no script that loads it calls`);
      }
    }
    for (const [lower, where] of defined) {
      if (!exportedNames.has(lower) && !calledHere.has(lower)) {
        fault(module, where, `defines ${where.name}, which it neither exports nor calls`);
      }
    }
  }
  faults.sort((a, b) => a.name.localeCompare(b.name) || a.row - b.row || a.column - b.column);
  return faults;
}

async function main() {
  const args = process.argv.slice(2);
  let modules = null;
  let readme = null;
  let commands = null;
  const files = [];
  while (args.length) {
    const arg = args.shift();
    if (arg === '--modules') {
      if (!args.length) usage('--modules needs a folder');
      modules = args.shift();
    } else if (arg === '--readme') {
      if (!args.length) usage('--readme needs a file');
      readme = args.shift();
    } else if (arg === '--commands') {
      if (!args.length) usage('--commands needs the list of known cmdlets');
      commands = args.shift();
    } else if (arg.startsWith('--')) {
      usage(`unknown option ${arg}`);
    } else {
      files.push(arg);
    }
  }
  if (!modules) usage('--modules DIR is required');
  if (readme === null && files.length === 0) usage('nothing to parse');
  if (readme !== null && files.length) usage('--readme takes no other file');
  if (commands !== null && (readme !== null || files.includes('-'))) {
    usage('--commands takes named files only');
  }

  let parser;
  try {
    parser = await loadParser(modules);
  } catch (error) {
    process.stderr.write(`ps_parse: cannot load the PowerShell grammar from ${modules}: ${error.message}\n`);
    process.exit(2);
  }
  const read = (name) => {
    try {
      return fs.readFileSync(name === '-' ? 0 : name, 'utf8');
    } catch (error) {
      process.stderr.write(`ps_parse: cannot read ${name}: ${error.message}\n`);
      process.exit(2);
    }
  };

  let failed = false;
  const report = (name, rowOffset, columnOffset, found) => {
    for (const fault of found) {
      failed = true;
      process.stdout.write(`${name}:${fault.row + 1 + rowOffset}:${fault.column + 1 + columnOffset}: ` +
        `${fault.message}\n`);
    }
  };

  if (commands !== null) {
    const known = new Set(read(commands).split('\n').map((line) => line.replace(/#.*/, '').trim().toLowerCase())
      .filter((line) => line !== ''));
    const found = commandFaults(parser, known, files.map((name) => ({ name, text: read(name) })));
    for (const fault of found) report(fault.name, 0, 0, [fault]);
    process.exit(failed ? 1 : 0);
  }

  if (readme === null) {
    for (const name of files) {
      report(name === '-' ? '<stdin>' : name, 0, 0, faults(parser, read(name)));
    }
    process.exit(failed ? 1 : 0);
  }

  const blocks = readmeBlocks(read(readme));
  if (blocks.length === 0) {
    // README.txt always has indented blocks (the usage text, at least):
    // none means its layout changed, and no PowerShell in it would be seen.
    process.stdout.write(`${readme}: no block indented by four spaces found: its layout is not ` +
      `the one this check reads, so its PowerShell cannot be checked\n`);
    process.exit(1);
  }
  const counts = { powershell: 0, cmd: 0, other: 0, text: 0 };
  const parsed = [];
  for (const block of blocks) {
    const kind = blockKind(block);
    counts[kind]++;
    if (kind === 'powershell') {
      parsed.push(`${block.line}-${block.line + block.lines.length - 1}`);
      report(readme, block.line - 1, 4, faults(parser, block.lines.join('\n')));
      continue;
    }
    const at = looksLikePowerShell(block.lines);
    if (at >= 0) {
      failed = true;
      process.stdout.write(`${readme}:${block.line + at}:5: this block looks like PowerShell, ` +
        `but the paragraph before it does not end with ':' and say "PowerShell", so it is ` +
        `not parsed: ${shown(block.lines[at].trim())}\n`);
    }
  }
  process.stdout.write(`${readme}: ${counts.powershell} PowerShell block(s) parsed ` +
    `(lines ${parsed.join(', ') || 'none'}); ` +
    `${counts.cmd} command prompt block(s), ${counts.other + counts.text} other indented ` +
    `block(s) checked not to look like PowerShell\n`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  process.stderr.write(`ps_parse: ${error.stack || error}\n`);
  process.exit(2);
});
