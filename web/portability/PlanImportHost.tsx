// Shows the mapping dialog while a plan import is under way.
import { ImportMappingDialog } from './ImportMappingDialog';
import { cancelPlanImport, runPlanImportFlow, usePlanImport } from './flows';

export function PlanImportHost() {
  const session = usePlanImport((s) => s.session);
  const busy = usePlanImport((s) => s.busy);
  if (!session) return null;
  return (
    <ImportMappingDialog
      key={`${session.fileName}:${session.plan.tasks.length}`}
      plan={session.plan}
      warnings={session.warnings}
      fileName={session.fileName}
      current={session.current}
      busy={busy}
      onCancel={cancelPlanImport}
      onRun={(m) => void runPlanImportFlow(m)}
    />
  );
}
