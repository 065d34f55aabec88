// Template manager: the company's shared templates, through the template panel itself.
import { TemplateManager } from '../templates/TemplateManager';

export function TemplatesTab() {
  return (
    <div className="ui-card ui-card-pad">
      <h3>Template manager</h3>
      <p className="ui-dim">
        Company templates are pushed to everyone straight away. Remove a built-in template for the
        whole company, publish your own, or restore one you removed. Each person can also keep
        personal templates that only they see.
      </p>
      <TemplateManager />
    </div>
  );
}
