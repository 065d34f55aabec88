import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// The front end's floors, lowest first. A file imports from its own floor and the floors below,
// never from one above. The icon set lives with the ui but imports nothing of it, so the column
// types below the ui may draw icons too.
export const FLOORS = [
  ['ipc', 'team-server'],
  ['board', 'registry'],
  ['ui'],
  ['portability', 'documents', 'share', 'update', 'scrum'],
  ['views'],
  ['shell'],
];
const SHARED_FROM_UI = 'Icon';

// A relative import that climbs to the web folder and goes into a folder above this floor.
function floorRule(floor) {
  const above = FLOORS.slice(floor + 1).flat();
  const ui = above.includes('ui') ? `|ui(?:/(?!${SHARED_FROM_UI}$)|$)` : '';
  const rest = above.filter((d) => d !== 'ui').join('|');
  const regex = `^(?:\\.\\./)+(?:(?:${rest})(?:/|$)${ui})`;
  const message = `${FLOORS[floor].join(', ')} may not import a higher floor (${above.join(', ')}).`;
  return { regex, message };
}

const restrict = (...patterns) => ({ 'no-restricted-imports': ['error', { patterns }] });

const floorConfigs = FLOORS.slice(0, -1).map((dirs, floor) => ({
  files: dirs.map((d) => `${d}/**/*.{ts,tsx}`),
  ignores: floor === 2 ? [`ui/${SHARED_FROM_UI}.tsx`] : [],
  rules: restrict(floorRule(floor)),
}));

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
    },
  },
  ...floorConfigs,
  // The shared icon set stands on the floor of the column types that use it.
  {
    files: [`ui/${SHARED_FROM_UI}.tsx`],
    rules: restrict(floorRule(1), {
      regex: '^\\./',
      message: 'The icon set imports nothing of the ui.',
    }),
  },
);
