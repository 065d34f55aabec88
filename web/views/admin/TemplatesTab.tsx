// Template manager: the company's shared templates, through the template panel itself (which
// carries the "Template manager" title of its own card).
import { TemplateManager } from '../templates/TemplateManager';

export function TemplatesTab() {
  return (
    <>
      <p className="ui-dim admin-lead">
        Company templates are pushed to everyone straight away. Remove a built-in template for the
        whole company, publish your own, or restore one you removed. Each person can also keep
        personal templates that only they see.
      </p>
      <TemplateManager />
    </>
  );
}
