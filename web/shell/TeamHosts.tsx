// What the shell keeps running for the team pages while signed in: the presence service and
// the hosts of the workspace members and project sharing dialogs.
import { useEffect } from 'react';
import { start_presence } from '../team-server/presence';
import { MembersDialogHost } from '../views/workspace/MembersDialog';
import { PermissionsDialogHost } from '../views/sharing/PermissionsDialog';

export function TeamHosts() {
  useEffect(() => start_presence(), []);
  return (
    <>
      <MembersDialogHost />
      <PermissionsDialogHost />
    </>
  );
}
