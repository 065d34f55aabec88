#pragma once
// The longest text the server keeps in each field of the program's records, by the field's
// name in a command's arguments. Every text has a limit: a name or a code a short one, any
// other text (notes, descriptions, cell values, settings) a long one.
#include <cstddef>
#include <string_view>

#include "core/json.h"

namespace velora::team {

struct TextLimit {
  size_t chars;
  std::string_view label;  // the field as a sentence names it
};

// The limit of the text under `key`.
TextLimit text_limit(std::string_view key);

// Throws HttpError 400 with a sentence naming the field when `text` is longer than the limit
// of `key`.
void check_text_length(std::string_view text, std::string_view key);

// Throws HttpError 400 with a sentence naming the first text in `args` (at any depth; a list's
// texts count under the list's key) that is longer than its key's limit.
void check_text_lengths(const Json& args);

}  // namespace velora::team
