import { basename, extname, sep } from 'node:path';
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
  'registry',
  'mirrorResolve',
  'types',
]);

const inNodeModules = (id: string) => id.includes(`${sep}node_modules${sep}`);
const moduleName = (id: string) => basename(id, extname(id));

// A shared module or a view module keeps its own chunk, whatever imports it.
function appChunk(id: string): string | null {
  if (inNodeModules(id) || id.startsWith('\0')) return null;
  const clean = id.split('?')[0];
  const name = moduleName(clean);
  if (SHARED_MODULES.has(name)) return name;
  if (clean.includes(`${sep}views${sep}`) && /\.(tsx?|jsx?)$/.test(clean)) return name;
  return null;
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
            { name: (id: string) => appChunk(id), debugName: 'app modules', priority: 2 },
            { name: 'vendor', test: /[\\/]node_modules[\\/]/, priority: 1 },
          ],
        },
      },
    },
  },
  test: {
    environment: 'node',
    globals: true,
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'tests/e2e/**'],
    env: { TZ: 'UTC' },
  },
});
