// Server files kept on this computer, by file id: the sealed offline copy when signed in, a map
// in memory for tests.

export interface OfflineFile {
  name: string;
  data: string;
}

export interface OfflineFileStore {
  read(fileId: string): Promise<OfflineFile | null>;
  store(fileId: string, file: OfflineFile, pin: boolean, boardId: string | null): Promise<void>;
  pin(fileId: string, on: boolean): Promise<void>;
  drop(fileId: string): Promise<void>;
}

export function memory_offline_files(): OfflineFileStore {
  const files = new Map<string, OfflineFile & { pin: boolean; board: string | null }>();
  return {
    read: async (id) => {
      const f = files.get(id);
      return f ? { name: f.name, data: f.data } : null;
    },
    store: async (id, file, pin, board) => void files.set(id, { ...file, pin, board }),
    pin: async (id, on) => {
      const f = files.get(id);
      if (f) f.pin = on;
    },
    drop: async (id) => void files.delete(id),
  };
}

let store: OfflineFileStore = memory_offline_files();

export function set_offline_file_store(next: OfflineFileStore): void {
  store = next;
}

export function offline_files(): OfflineFileStore {
  return store;
}
