/*
 * Serves the browser side of picking and saving files, with all state kept in the shared
 * PickedTransfers. An upload takes three kinds of POST: the bare route with name and size returns
 * an id, each POST to that id appends raw bytes, and the id's /done finishes it. A save is
 * answered by browser_dialog_answer with a reserved id and path, and answer_download later streams
 * that file as an attachment. Errors from PickedTransfers come back as failed replies, not
 * exceptions.
 */
#include "host/serve/transfer_routes.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/messages.h"
#include "host/reply.h"

namespace velora::serve {

namespace {

constexpr std::string_view kUpload = "/__velora/upload";
constexpr std::string_view kDownload = "/__velora/download/";
// Each read fills at most this many bytes, so a large download is passed on in pieces and never
// held whole in memory.
constexpr size_t kReadPiece = 256 * 1024;

// RFC 6266 with RFC 5987's form for names beyond ASCII; the clean name holds no quote.
std::string disposition(std::string_view name) {
  std::string plain;
  std::string encoded;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // ASCII bytes are kept as they are, each UTF-8 lead byte becomes one '_' and continuation
    // bytes are dropped; "é.txt" (C3 A9) gives "_.txt".
    if (c < 0x80) {
      plain += ch;
    } else if ((c & 0xC0) != 0x80) {
      plain += '_';
    }
    // Only ASCII letters, digits and - . _ stay bare; every other byte becomes %XX, so "é.txt"
    // encodes as "%C3%A9.txt" and a space as "%20".
    if (std::isalnum(c) != 0 && c < 0x80) {
      encoded += ch;
    } else if (ch == '-' || ch == '.' || ch == '_') {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace

bool is_upload_route(std::string_view path) {
  // When the path is not the bare route but starts with it, it is longer, so the byte after the
  // route exists and must be '/'; "/__velora/uploads" is refused.
  return path == kUpload || (path.starts_with(kUpload) && path[kUpload.size()] == '/');
}

bool is_download_route(std::string_view path) { return path.starts_with(kDownload); }

Json answer_upload(PickedTransfers& transfers, std::string_view path, const std::string& body) {
  try {
    if (path == kUpload) {
      const ParsedInput in = parse_input(body);
      const Json& v = in.value;
      if (!in.ok() || !v.is_object() || !v.contains("name") || !v["name"].is_string() ||
          !v.contains("size") || !v["size"].is_number_unsigned()) {
        return failed(std::string(msg::kUploadMalformed));
      }
      return answered(
          transfers.begin_upload(v["name"].get<std::string>(), v["size"].get<uint64_t>()));
    }
    // Relies on the path having passed is_upload_route: it is longer than the bare route and the
    // next byte is '/', so skipping it leaves the id, or the id with "/done".
    std::string_view rest = path.substr(kUpload.size() + 1);
    if (rest.ends_with("/done")) {
      // Drops the five characters of "/done", leaving the id.
      rest.remove_suffix(5);
      return answered(transfers.finish_upload(rest));
    }
    // Any other tail is taken as an id and the body appended as its next bytes; nothing is
    // returned on success.
    transfers.append_upload(rest, body);
    return answered(nullptr);
  } catch (const Error& e) {
    return failed(e.what());
  }
}

void answer_download(PickedTransfers& transfers, std::string_view path, http::Response& res) {
  auto got = transfers.take_download(path.substr(kDownload.size()));
  if (!got) {
    res.status = 404;
    res.set_text("Not found", "text/plain; charset=utf-8");
    return;
  }
  res.content_type = "application/octet-stream";
  res.headers.emplace_back("Content-Disposition", disposition(got->name));
  // The stream lambda must own the file after this function returns; the shared pointer keeps that
  // lambda copyable while the file stays open.
  auto file = std::make_shared<Download>(std::move(*got));
  res.stream = [file](http::StreamWriter& out) {
    std::string piece(kReadPiece, '\0');
    for (;;) {
      const ssize_t n = ::read(file->file.get(), piece.data(), piece.size());
      // A read cut short by a signal is retried; end of file or any other read error ends the
      // stream, as does a write the client no longer takes.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      if (!out.write(std::string_view(piece.data(), static_cast<size_t>(n)))) return;
    }
  };
}

Json browser_dialog_answer(PickedTransfers& transfers, std::string_view op, const Json& args) {
  const auto text_arg = [&](const char* key) {
    return args.is_object() && args.contains(key) && args[key].is_string()
               ? args[key].get<std::string>()
               : std::string();
  };
  if (op == "save") {
    try {
      // A missing or non-text defaultPath arrives as empty text; the reply carries the id the page
      // fetches from the download route.
      const auto saved = transfers.reserve_download(text_arg("defaultPath"));
      return answered(Json{{"download", saved.id}, {"path", saved.path}});
    } catch (const Error& e) {
      return failed(e.what());
    }
  }
  // A browser picks files, not folders.
  const bool folder = args.is_object() && args.contains("directory") &&
                      args["directory"].is_boolean() && args["directory"].get<bool>();
  // A folder request answers null; any other open tells the page to use the browser's own file
  // picker.
  if (folder) return answered(nullptr);
  return answered(Json{{"picker", "browser"}});
}

}  // namespace velora::serve
