/*
 * Wraps SQLite's default file layer in a pass-through layer that fails file writes while a fault
 * is set, so a test can make the disk look full or read-only. install_storage_faults builds both
 * method tables once and makes the layer SQLite's default. v_open places the real file in the tail
 * of SQLite's per-file allocation, and each f_ method forwards to it. Only f_write consults the
 * fault; every other file and layer call passes straight through.
 */
#include "team_server/storage_faults.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace velora::team {

namespace {

// Read on every write from any connection's thread, so a change made by set_storage_fault applies
// to already-open files with no lock.
std::atomic<StorageFault> current{StorageFault::kNone};
// Null until install_storage_faults runs; every v_ function dereferences it, and they are
// reachable only through the layer that install registers.
sqlite3_vfs* real_vfs = nullptr;
// Both tables are statics because SQLite keeps pointers to them for the rest of the process; every
// open file shares fault_methods.
sqlite3_vfs fault_vfs;
sqlite3_io_methods fault_methods;

// Our file: the real one follows it in the same allocation.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

int f_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int f_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xRead(real_of(f), buf, n, at);
}
// The fault is checked before forwarding, so no bytes reach the file. SQLite reports SQLITE_FULL
// as "database or disk is full" (507 in storage_trouble) and SQLITE_IOERR_WRITE as "disk I/O
// error" (503).
int f_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  switch (current.load()) {
    case StorageFault::kFull:
      return SQLITE_FULL;
    case StorageFault::kReadOnly:
      return SQLITE_IOERR_WRITE;
    case StorageFault::kNone:
      break;
  }
  return real_of(f)->pMethods->xWrite(real_of(f), buf, n, at);
}
int f_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int f_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int f_file_size(sqlite3_file* f, sqlite3_int64* size) {
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int f_lock(sqlite3_file* f, int lock) { return real_of(f)->pMethods->xLock(real_of(f), lock); }
int f_unlock(sqlite3_file* f, int lock) { return real_of(f)->pMethods->xUnlock(real_of(f), lock); }
int f_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int f_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int f_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int f_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int f_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int f_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void f_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int f_shm_unmap(sqlite3_file* f, int del) {
  return real_of(f)->pMethods->xShmUnmap(real_of(f), del);
}
int f_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), at, n, out);
}
int f_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), at, p);
}

// pMethods is cleared before the real open. If that open leaves the real file without methods,
// ours has none either, and SQLite then does not call f_close on it. The real open's code is
// returned unchanged.
int v_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = reinterpret_cast<FaultFile*>(file);
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  ours->base.pMethods = nullptr;
  const int rc = real_vfs->xOpen(real_vfs, name, ours->real, flags, out_flags);
  if (ours->real->pMethods) {
    // The methods the real file offers, by its version; ours stand in front of them.
    fault_methods.iVersion = ours->real->pMethods->iVersion;
    ours->base.pMethods = &fault_methods;
  }
  return rc;
}
// Layer-wide calls such as deleting a journal or resolving a path ignore the fault and go to the
// real layer.
int v_delete(sqlite3_vfs*, const char* name, int sync) {
  return real_vfs->xDelete(real_vfs, name, sync);
}
int v_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return real_vfs->xAccess(real_vfs, name, flags, out);
}
int v_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, n, out);
}
void* v_dl_open(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void v_dl_error(sqlite3_vfs*, int n, char* out) { real_vfs->xDlError(real_vfs, n, out); }
// A function that returns a pointer to a function taking no arguments, as xDlSym's type requires.
void (*v_dl_sym(sqlite3_vfs*, void* h, const char* sym))(void) {
  return real_vfs->xDlSym(real_vfs, h, sym);
}
void v_dl_close(sqlite3_vfs*, void* h) { real_vfs->xDlClose(real_vfs, h); }
int v_randomness(sqlite3_vfs*, int n, char* out) { return real_vfs->xRandomness(real_vfs, n, out); }
int v_sleep(sqlite3_vfs*, int us) { return real_vfs->xSleep(real_vfs, us); }
int v_current_time(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
int v_last_error(sqlite3_vfs*, int n, char* out) {
  return real_vfs->xGetLastError(real_vfs, n, out);
}
int v_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
  return real_vfs->xCurrentTimeInt64(real_vfs, out);
}

}  // namespace

// call_once makes repeated or concurrent calls harmless; sqlite3_vfs_find(nullptr) yields the
// layer that is SQLite's default at that moment.
void install_storage_faults() {
  static std::once_flag once;
  std::call_once(once, [] {
    real_vfs = sqlite3_vfs_find(nullptr);
    // Positional initialisation of a version-3 table, so the order must follow the struct's
    // fields; the version is replaced per file in v_open.
    fault_methods = sqlite3_io_methods{3,           f_close,          f_read,      f_write,
                                       f_truncate,  f_sync,           f_file_size, f_lock,
                                       f_unlock,    f_check_reserved, f_control,   f_sector_size,
                                       f_device,    f_shm_map,        f_shm_lock,  f_shm_barrier,
                                       f_shm_unmap, f_fetch,          f_unfetch};
    // Value-initialised so that fields left unset, such as pNext and pAppData, are null. Version 2
    // makes xCurrentTimeInt64 valid, and SQLite does not read the version-3 system-call fields.
    fault_vfs = sqlite3_vfs{};
    fault_vfs.iVersion = 2;
    // Room for our header plus the real file. For example, with a 16-byte FaultFile and a 120-byte
    // real file, SQLite allocates 136 bytes and the real file starts at byte 16 (ours + 1).
    fault_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + real_vfs->szOsFile;
    fault_vfs.mxPathname = real_vfs->mxPathname;
    fault_vfs.zName = "velora-storage-faults";
    fault_vfs.xOpen = v_open;
    fault_vfs.xDelete = v_delete;
    fault_vfs.xAccess = v_access;
    fault_vfs.xFullPathname = v_full_pathname;
    fault_vfs.xDlOpen = v_dl_open;
    fault_vfs.xDlError = v_dl_error;
    fault_vfs.xDlSym = v_dl_sym;
    fault_vfs.xDlClose = v_dl_close;
    fault_vfs.xRandomness = v_randomness;
    fault_vfs.xSleep = v_sleep;
    fault_vfs.xCurrentTime = v_current_time;
    fault_vfs.xGetLastError = v_last_error;
    fault_vfs.xCurrentTimeInt64 = v_current_time_int64;
    // The 1 makes this layer the default; connections opened earlier keep their layer.
    sqlite3_vfs_register(&fault_vfs, 1);
  });
}

void set_storage_fault(StorageFault fault) { current = fault; }
StorageFault storage_fault() { return current.load(); }

// An empty name maps to kNone so that "" clears a fault; unknown text is nullopt for the caller to
// refuse.
std::optional<StorageFault> storage_fault_named(std::string_view name) {
  if (name.empty()) return StorageFault::kNone;
  if (name == "full") return StorageFault::kFull;
  if (name == "readonly") return StorageFault::kReadOnly;
  return std::nullopt;
}

}  // namespace velora::team
