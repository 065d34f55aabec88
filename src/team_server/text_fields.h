#pragma once
// Text fields as the forum, the jobs board and the file uploads check and shorten them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velora::team {

// Without blanks (space, tab, CR, LF) at either end.
std::string trim_blanks(std::string_view s);
// At most `chars` characters of UTF-8 text, never cutting a character.
std::string utf8_prefix(std::string_view s, size_t chars);
// The text of a rich-text body for a list: tags and &nbsp; become blanks, blank runs one
// blank, trimmed, at most `chars` characters. Other entities stay as written.
std::string preview_of(std::string_view html, size_t chars = 240);
// The file name within a name a client sends: the last part of a path (after "/" or "\", and
// after a leading drive such as "C:"), without control characters (C0, DEL and C1), trimmed
// of blanks. Empty when nothing is left, and for "." and "..", which name no file.
std::string file_name_of(std::string_view sent);
// Whether `name` ends in one of `endings`, in any case.
bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> endings);
// Days since 1970 of a YYYY-MM-DD date; nullopt for anything else (2025-02-30 included).
std::optional<int64_t> day_of_date(std::string_view date);

}  // namespace velora::team
