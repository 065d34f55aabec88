// Stand-in until the Forum view is built; working locally it says what it needs.
import { TeamServerNeeded } from '../common/TeamServerNeeded';

const PAGE = {
  module: 'ForumView',
  title: 'Forum',
  purpose: 'Company forum — threads, questions and notices',
};

export function ForumView() {
  return <TeamServerNeeded page={PAGE} />;
}
