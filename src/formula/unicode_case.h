#pragma once
// The Unicode rules of the formula language: identifier characters and full case mapping,
// independent of the machine's locale.
#include <string>
#include <string_view>

namespace velora::formula {

bool is_alphabetic(char32_t c);
// An identifier starts with an Alphabetic character or "_" and goes on with those, digits of
// any script (Nd, Nl, No) or "_".
bool is_identifier_start(char32_t c);
bool is_identifier_char(char32_t c);

// Full case mapping: one character may become several (ß to SS), and a capital sigma at the
// end of a word lowers to the final form.
std::u32string to_upper(std::u32string_view s);
std::u32string to_lower(std::u32string_view s);
std::string to_upper(std::string_view utf8);
std::string to_lower(std::string_view utf8);

// UTF-8 to characters; a byte that does not start a valid sequence reads as U+FFFD.
std::u32string decode_lenient(std::string_view utf8);
void decode_lenient(std::string_view utf8, std::u32string& out);

}  // namespace velora::formula
