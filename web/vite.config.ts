import { readFileSync, readdirSync } from 'node:fs';
import { basename, extname, join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Shared modules that ship as chunks of their own, named after the module.
const SHARED_MODULES = new Set([
  'serverTransport',
  'ipc',
  'Dialog',
  'chatApi',
  'policy',
  'liveRefresh',
  'board',
  'completion',
  'boardDocs',
  'registry',
  'mirrorResolve',
  'types',
]);

const TESTS = ['**/*.test.ts', '**/*.test.tsx'];
const EXCLUDED = ['node_modules/**', 'dist/**', 'tests/e2e/**'];
const ROOT = fileURLToPath(new URL('.', import.meta.url));

/**
 * The test files by the worker they can run in: those that ask for a document in their first
 * lines, and apart from both those and the rest, those that replace modules (`vi.mock`), since
 * a replacement is not reliably undone for the next file of a worker. So are files with a
 * document that fake every clock: one of them, run after others in a shared worker on a busy
 * machine, once waited for ever on a real timer's update.
 */
function testFiles(): { dom: string[]; own: string[] } {
  const dom: string[] = [];
  const own: string[] = [];
  for (const top of readdirSync(ROOT, { withFileTypes: true })) {
    if (!top.isDirectory() || top.name === 'node_modules' || top.name === 'dist') continue;
    for (const rel of readdirSync(join(ROOT, top.name), { recursive: true }) as string[]) {
      const file = join(top.name, rel).split(sep).join('/');
      if (!/\.test\.tsx?$/.test(file) || file.startsWith('tests/e2e/')) continue;
      const text = readFileSync(join(ROOT, file), 'utf8');
      const document = text.slice(0, 400).includes('@vitest-environment jsdom');
      if (/\bvi\.(do)?mock\(/.test(text) || (document && text.includes('useFakeTimers()'))) {
        own.push(file);
      } else if (document) dom.push(file);
    }
  }
  return { dom, own };
}
const FILES = testFiles();

/** How long a test or a hook may run before it counts as hung. */
const HANG = 600_000;

const inNodeModules = (id: string) => id.includes(`${sep}node_modules${sep}`);
const moduleName = (id: string) => basename(id, extname(id));

type ModuleGraph = {
  getModuleInfo(id: string): {
    isEntry: boolean;
    importers: readonly string[];
    dynamicImporters: readonly string[];
  } | null;
};

const ENTRY = Symbol('entry');
type Owner = string | typeof ENTRY | null;

// A view module is one the router loads on first use; the files it is built from, and the
// views' pieces the shell draws at start, go with their importers. Every chunk of the start
// is one more request the page waits for, each with the policy header.
function namedModule(id: string, lazy: boolean): string | null {
  const clean = id.split('?')[0];
  const name = moduleName(clean);
  if (SHARED_MODULES.has(name)) return name;
  if (lazy && clean.includes(`${sep}views${sep}`) && /\.(tsx?|jsx?)$/.test(clean)) return name;
  return null;
}

// A shared module or a view module keeps its own chunk. A helper module goes with the one
// named module that uses it, stays in the entry when only the entry uses it, and otherwise
// joins the shared chunk, so that no named chunk ever imports the entry back.
function ownerOf(id: string, graph: ModuleGraph, seen: Set<string>): Owner {
  if (inNodeModules(id) || id.startsWith('\0')) return null;
  const info = graph.getModuleInfo(id);
  const named = namedModule(id, (info?.dynamicImporters.length ?? 0) > 0);
  if (named) return named;
  if (!info) return null;
  if (info.isEntry) return ENTRY;
  if (info.dynamicImporters.length > 0) return null;
  const owners = new Set<Owner>();
  for (const importer of info.importers) {
    if (seen.has(importer)) continue;
    owners.add(ownerOf(importer, graph, new Set([...seen, id])));
  }
  owners.delete(null);
  if (owners.size === 0) return null;
  if (owners.size === 1) return [...owners][0];
  return 'shared';
}

function appChunk(id: string, graph: ModuleGraph): string | null {
  const owner = ownerOf(id, graph, new Set());
  return owner === ENTRY ? null : owner;
}

export default defineConfig({
  base: '/',
  publicDir: 'images',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        codeSplitting: {
          // Each module stays in its own chunk instead of being pulled into an importer's.
          includeDependenciesRecursively: false,
          groups: [
            {
              name: 'react',
              test: /[\\/]node_modules[\\/](react|react-dom|scheduler)[\\/]/,
              priority: 3,
            },
            {
              name: (id: string, ctx: ModuleGraph) => appChunk(id, ctx),
              debugName: 'app modules',
              priority: 2,
            },
            { name: 'shared', test: /[\\/]node_modules[\\/]/, priority: 1 },
          ],
        },
      },
    },
  },
  test: {
    environment: 'node',
    globals: true,
    env: { TZ: 'UTC' },
    setupFiles: ['./vitest.setup.ts'],
    // Only a hang fails on time: a busy machine may take many times as long as a quiet one
    // to load a file's modules or start a program, and that is no fault.
    testTimeout: HANG,
    hookTimeout: HANG,
    // Files share workers, which saves most of their time (loading the runner, the setup and
    // for files with a document, the document per file); each starts from fresh modules,
    // mocks and timers, and those with a document from an empty page. A file that replaces
    // modules gets a worker (and a document) of its own.
    projects: [
      { extends: true, test: { name: 'own', include: FILES.own } },
      {
        extends: true,
        test: {
          name: 'dom',
          include: FILES.dom,
          isolate: false,
          env: { TZ: 'UTC', RTL_SKIP_AUTO_CLEANUP: 'true' },
          setupFiles: ['./vitest.setup.ts', './vitest.shared.setup.ts', './vitest.dom.setup.ts'],
        },
      },
      {
        extends: true,
        test: {
          name: 'plain',
          include: TESTS,
          exclude: [...EXCLUDED, ...FILES.dom, ...FILES.own],
          isolate: false,
          setupFiles: ['./vitest.setup.ts', './vitest.shared.setup.ts'],
        },
      },
    ],
  },
});
