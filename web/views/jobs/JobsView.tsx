// Stand-in until the Jobs view is built; working locally it says what it needs.
import { TeamServerNeeded } from '../common/TeamServerNeeded';

const PAGE = {
  module: 'JobsView',
  title: 'Jobs',
  purpose: 'Browse roles, apply or post a job',
};

export function JobsView() {
  return <TeamServerNeeded page={PAGE} />;
}
