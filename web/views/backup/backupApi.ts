// The backup commands. They always reach this computer's backend, signed in or not.
import { backendInvoke, type FileFilter } from '../../ipc/ipc';

export const ZIP_FILTER: FileFilter = { name: 'Zip archive', extensions: ['zip'] };
export const BACKUP_FILTER: FileFilter = { name: 'Velora backup', extensions: ['zip'] };

export const backupApi = {
  backupAll: (destPath: string) => backendInvoke('bulk_backup_all', { destPath }),
  inspect: (srcPath: string) => backendInvoke('inspect_backup', { srcPath }),
  restore: (srcPath: string) => backendInvoke('restore_backup', { srcPath }),
};
