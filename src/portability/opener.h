#pragma once
// The desktop's file opener, started as a program of its own with the path as its one
// argument: no shell ever reads the path.
#include <memory>

#include "core/services.h"

namespace velora {

// Runs xdg-open on the path; its exit is collected at a later open.
std::shared_ptr<FileOpener> make_system_opener();
// Only writes the path to standard error (the loopback host has no desktop).
std::shared_ptr<FileOpener> make_logging_opener();

}  // namespace velora
