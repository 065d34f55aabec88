import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const eslint = new ESLint({ cwd: import.meta.dirname });

// The floor rule's complaints about one line placed in a file at `path`.
async function floorErrors(path: string, line: string): Promise<string[]> {
  const [result] = await eslint.lintText(`${line}\nexport const used = x;\n`, {
    filePath: `${import.meta.dirname}/${path}`,
  });
  return result.messages.filter((m) => m.ruleId === 'no-restricted-imports').map((m) => m.message);
}

describe('import floors', () => {
  it.each([
    ['views/kanban/Fixture.tsx', "import { x } from '../../shell/router';"],
    ['views/Fixture.tsx', "import { x } from '../shell/sidebar/actions';"],
    ['portability/Fixture.ts', "import { x } from '../views/backup/projectFile';"],
    ['share/Fixture.tsx', "import { x } from '../shell/AppShell';"],
    ['ui/Fixture.tsx', "import { x } from '../views/header/ProjectHeader';"],
    ['ui/navigation/Fixture.ts', "import { x } from '../../portability/flows';"],
    ['board/store/Fixture.ts', "import { x } from '../../ui/Dialog';"],
    ['registry/Fixture.tsx', "import type { x } from '../ui/navigation/viewKeys';"],
    ['registry/Fixture.tsx', "import { x } from '../ui';"],
    ['ipc/Fixture.ts', "import { x } from '../board/board';"],
    ['team-server/Fixture.ts', "import { x } from '../registry/registry';"],
    ['ui/Icon.tsx', "import { x } from './Dialog';"],
  ])('%s refuses %s', async (path, line) => {
    expect(await floorErrors(path, line)).toHaveLength(1);
  });

  it.each([
    ['shell/Fixture.tsx', "import { x } from '../views/kanban/KanbanView';"],
    ['views/kanban/Fixture.tsx', "import { x } from '../../ui/Dialog';"],
    ['views/kanban/Fixture.tsx', "import { x } from '../scrum/ScrumView';"],
    ['portability/Fixture.ts', "import { x } from '../documents/store';"],
    ['ui/Fixture.tsx', "import { x } from '../board/board';"],
    ['registry/Fixture.tsx', "import { x } from '../ui/Icon';"],
    ['board/Fixture.ts', "import { x } from '../registry/registry';"],
    ['ipc/Fixture.ts', "import { x } from '../team-server/serverTransport';"],
  ])('%s allows %s', async (path, line) => {
    expect(await floorErrors(path, line)).toEqual([]);
  });
});
