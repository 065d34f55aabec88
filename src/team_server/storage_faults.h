#pragma once
// A test server's storage faults: a file layer under SQLite that, while a fault is set, fails
// every write the way a full disk (SQLITE_FULL) or a disk gone read-only (an I/O error on
// write) does. Installed only with --test-hooks; reads pass through untouched.
#include <optional>
#include <string_view>

namespace velora::team {

enum class StorageFault { kNone, kFull, kReadOnly };

// Makes the layer SQLite's default for connections opened from now on (once per process).
void install_storage_faults();
void set_storage_fault(StorageFault fault);
StorageFault storage_fault();
// "full", "readonly" or "" (none); nullopt for any other text.
std::optional<StorageFault> storage_fault_named(std::string_view name);

}  // namespace velora::team
