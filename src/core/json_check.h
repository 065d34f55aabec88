#pragma once
// Whether a text is JSON, for stored documents copied into answers as they stand. Gives the
// same answer as the JSON library's `accept`, several times faster on the documents a board
// holds: the common forms are checked in one pass, and anything unusual (long or extreme
// numbers, a byte-order mark, deep nesting, a text it refuses) is left to the library.
#include <string_view>

namespace velora {

bool is_json(std::string_view text);

}  // namespace velora
