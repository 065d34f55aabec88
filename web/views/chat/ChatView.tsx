// Stand-in until the Chat view is built; working locally it says what it needs.
import { TeamServerNeeded } from '../common/TeamServerNeeded';

const PAGE = {
  module: 'ChatView',
  title: 'Chat',
  purpose: 'Direct messages and group chats',
};

export function ChatView() {
  return <TeamServerNeeded page={PAGE} />;
}
