// Server files kept on this computer, by file id. In memory for now; the encrypted offline
// store replaces the backing store through set_offline_file_store.

export interface OfflineFile {
  name: string;
  data: string;
}

export interface OfflineFileStore {
  read(fileId: string): OfflineFile | null;
  store(fileId: string, file: OfflineFile, pin: boolean, boardId: string | null): void;
  pin(fileId: string, on: boolean): void;
  drop(fileId: string): void;
}

export function memory_offline_files(): OfflineFileStore {
  const files = new Map<string, OfflineFile & { pin: boolean; board: string | null }>();
  return {
    read: (id) => {
      const f = files.get(id);
      return f ? { name: f.name, data: f.data } : null;
    },
    store: (id, file, pin, board) => void files.set(id, { ...file, pin, board }),
    pin: (id, on) => {
      const f = files.get(id);
      if (f) f.pin = on;
    },
    drop: (id) => void files.delete(id),
  };
}

let store: OfflineFileStore = memory_offline_files();

export function set_offline_file_store(next: OfflineFileStore): void {
  store = next;
}

export function offline_files(): OfflineFileStore {
  return store;
}
