// Stand-in until the Connections view is built; working locally it says what it needs.
import { TeamServerNeeded } from '../common/TeamServerNeeded';

const PAGE = {
  module: 'FriendsView',
  title: 'Connections',
  purpose: 'Colleagues you have added',
};

export function FriendsView() {
  return <TeamServerNeeded page={PAGE} />;
}
