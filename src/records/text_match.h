#pragma once
// Text rules of the people records: LIKE patterns that match literally, whole-word search,
// character counts and initials.
#include <cstddef>
#include <string>
#include <string_view>

namespace velora::records {

// A LIKE pattern that finds `text` anywhere, with `%`, `_` and the escape character itself
// escaped; use it with ESCAPE '\'.
std::string like_anywhere(std::string_view text);

// Whether `word` occurs in `text` with no letter or digit right before or after it. ASCII
// letters match in either case (as LIKE does); other characters match exactly. An empty word
// never matches.
bool contains_word(std::string_view text, std::string_view word);

// The number of characters (code points) of UTF-8 text; bytes that are not valid UTF-8 count
// one each.
size_t char_count(std::string_view text);

// The upper-cased first characters of the first two words of `name` (words split at Unicode
// white space); "" when the name has no words.
std::string initials(std::string_view name);

}  // namespace velora::records
