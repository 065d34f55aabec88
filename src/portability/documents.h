#pragma once
// Documents the front end generates, stored among a board's files, and exported text written
// where the user chose in a save dialog. Each throws Error with the user's sentence.
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/picked_paths.h"
#include "core/services.h"

namespace velora::files {

// The FileRef of the saved document; a document of the same clean name is replaced.
Json save_document(const AppPaths& paths, std::string_view board_id, std::string_view board_name,
                   std::string_view name, std::string_view html);
// The refusal for a destination `write_text_file` never writes, if any.
std::optional<std::string> text_file_refusal(std::string_view dest);
// Writes `contents` to `dest` (a path the user picked, or inside the files root) through a
// temporary file, so a failed write leaves the destination as it was.
void write_text_file(const AppPaths& paths, const PickedPaths& picked, std::string_view dest,
                     std::string_view contents);

}  // namespace velora::files
