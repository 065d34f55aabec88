#pragma once
// Writes compact JSON text straight into a string, for results too large to build as a tree
// first (a whole board). Its output matches `dump` for the same values.
#include <cstdint>
#include <string>
#include <string_view>

namespace velora {

class JsonWriter {
 public:
  // ascii_only: characters past U+007F are written as \u escapes, raw text included. A browser
  // reads an all-ASCII body as one-byte text, which decodes and parses markedly faster.
  explicit JsonWriter(bool ascii_only = false) : ascii_(ascii_only) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k);
  void string(std::string_view s);
  void i64(int64_t v);
  void f64(double v);
  void null();
  // A value already written as JSON text.
  void raw(std::string_view json);

  std::string& text() { return out_; }
  // Where the next value starts, and a way to drop what was written since (a row that
  // turned out unreadable).
  struct Mark {
    size_t size;
    bool comma;
  };
  Mark mark() const { return {out_.size(), comma_}; }
  void rewind(const Mark& m) {
    out_.resize(m.size);
    comma_ = m.comma;
  }

 private:
  void comma() {
    if (comma_) out_ += ',';
  }
  void open(char c) {
    comma();
    out_ += c;
    comma_ = false;
  }
  void close(char c) {
    out_ += c;
    comma_ = true;
  }

  std::string out_;
  bool comma_ = false;  // a value was just completed, so the next one needs a comma first
  bool ascii_;
};

// Appends `s` as a JSON string literal; invalid UTF-8 becomes U+FFFD, as `dump` does. With
// ascii_only, characters past U+007F are written as \u escapes.
void append_json_string(std::string& out, std::string_view s, bool ascii_only = false);
// Appends JSON text with every character past U+007F written as a \u escape (such characters
// can only stand inside its strings); invalid UTF-8 becomes U+FFFD.
void append_ascii_json(std::string& out, std::string_view json);
// Appends a double as `dump` writes it (shortest round trip, integral values with ".0").
void append_json_double(std::string& out, double v);

}  // namespace velora
