// Share links: publish a board under a new link, list the links, push a changed board to its
// link, and stop a link. Requests to the share service run without the database lock: the
// snapshot is taken and encrypted under it, the lock is released for the request and taken
// again to record the outcome.
#include <optional>
#include <string>

#include "commands/registry.h"
#include "core/clock.h"
#include "core/messages.h"
#include "share/client.h"
#include "share/crypto.h"
#include "share/encoding.h"
#include "share/snapshot.h"

namespace velora {

namespace {

using share::failed;
using share::SJson;

// The create request's arguments. Only board_id is required; the rest stay empty when they are
// absent or null.
struct CreateShareArgs {
  std::string board_id;
  std::optional<std::string> password;
  std::optional<int64_t> ttl_days;
  std::optional<SJson> completion;
  std::optional<std::string> date_format;
};

// `args` as an object with named members, or an array of three to five values in order.
CreateShareArgs read_create_args(const Args& a) {
  const Json* v = a.find("args");
  if (v == nullptr) a.missing("args");
  auto text = [&](const Json& f) {
    if (!f.is_string()) a.wrong_type("args", f, "a string");
    return f.get<std::string>();
  };
  // Absent and null members read alike as no value, and any other non-string is a type error.
  auto opt_text = [&](const Json* f) -> std::optional<std::string> {
    if (f == nullptr || f->is_null()) return std::nullopt;
    return text(*f);
  };
  // A value that json_i64 cannot read as a 64-bit integer is rejected with the reason i64_reason
  // gives.
  auto opt_i64 = [&](const Json* f) -> std::optional<int64_t> {
    if (f == nullptr || f->is_null()) return std::nullopt;
    auto n = json_i64(*f);
    if (!n) a.invalid("args", i64_reason(*f));
    return n;
  };
  // The completion setting is kept as whatever JSON was given, converted to the share module's
  // JSON type.
  auto opt_any = [](const Json* f) -> std::optional<SJson> {
    if (f == nullptr || f->is_null()) return std::nullopt;
    return SJson(*f);
  };
  CreateShareArgs out;
  if (v->is_object()) {
    auto member = [&](const char* k) -> const Json* {
      auto it = v->find(k);
      return it == v->end() ? nullptr : &*it;
    };
    const Json* board = member("board_id");
    // board_id is the only member the object form requires.
    if (board == nullptr) a.invalid("args", "missing field `board_id`");
    out.board_id = text(*board);
    out.password = opt_text(member("password"));
    out.ttl_days = opt_i64(member("ttl_days"));
    out.completion = opt_any(member("completion"));
    out.date_format = opt_text(member("date_format"));
  } else if (v->is_array()) {
    const size_t n = v->size();
    // board_id, password and ttl_days must be present by position, and completion and date_format
    // may follow. For example, ["b1", null, 7] asks for a 7-day link with no password.
    if (n < 3) {
      a.invalid("args", "invalid length " + std::to_string(n) +
                            ", expected struct CreateShareArgs with 5 elements");
    }
    if (n > 5) {
      a.invalid("args",
                "invalid length " + std::to_string(n) + ", expected fewer elements in array");
    }
    out.board_id = text((*v)[0]);
    out.password = opt_text(&(*v)[1]);
    out.ttl_days = opt_i64(&(*v)[2]);
    if (n > 3) out.completion = opt_any(&(*v)[3]);
    if (n > 4) out.date_format = opt_text(&(*v)[4]);
  } else {
    a.wrong_type("args", *v, "struct CreateShareArgs");
  }
  return out;
}

// Counts UTF-8 code points by skipping continuation bytes (top bits 10). For example, "héllo" is
// six bytes but five scalars, so an accented letter counts once toward the password length.
size_t scalar_count(std::string_view utf8) {
  size_t n = 0;
  for (char ch : utf8) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Unwraps a share result, turning a failure into an Error carrying its text, so the command stops
// at that step.
template <class T>
T take(share::Result<T>&& r) {
  if (auto* f = std::get_if<share::Failure>(&r)) throw Error(f->text);
  return std::move(std::get<T>(r));
}

// The JSON that create and list both answer for a link. The service builds the URL from the token
// and URL secret, and a missing push or expiry time becomes null.
Json share_link(const share::ShareService& service, const std::string& token,
                const std::string& board_id, const std::string& board_name,
                const std::string& url_secret, bool has_password, int64_t ttl_days,
                int64_t created_at, std::optional<int64_t> last_push,
                std::optional<std::string> expires_at) {
  Json o = Json::object();
  o["token"] = token;
  o["board_id"] = board_id;
  o["board_name"] = board_name;
  o["url"] = service.link_for(token, url_secret);
  o["has_password"] = has_password;
  o["ttl_days"] = ttl_days;
  o["created_at"] = created_at;
  o["last_push"] = last_push ? Json(*last_push) : Json(nullptr);
  o["expires_at"] = expires_at ? Json(*expires_at) : Json(nullptr);
  return o;
}

// Every command that needs the share service fails with the unreachable message when no service is
// configured.
share::ShareService& service_of(AppContext& ctx) {
  if (!ctx.services.share_service) throw Error(std::string(msg::kSharePushUnreachable));
  return *ctx.services.share_service;
}

CommandResult share_create(AppContext& ctx, const Args& a) {
  const CreateShareArgs args = read_create_args(a);
  // A given lifetime is clamped into 1..365 days, so 0 becomes 1 and 1000 becomes 365. With none
  // given, the link lasts 30 days.
  const int64_t ttl = args.ttl_days ? std::clamp<int64_t>(*args.ttl_days, 1, 365) : 30;
  // An empty password counts as none. A non-empty one must have at least 8 code points, or the
  // command fails before any work.
  const bool has_password = args.password && !args.password->empty();
  if (has_password && scalar_count(*args.password) < 8) {
    return Fail{std::string(msg::kSharePasswordShort)};
  }
  share::ShareService& service = service_of(ctx);

  share::Snapshot snap;
  share::LinkIds ids;
  share::ShareKeys keys;
  std::string nonce, payload;
  {
    auto db = ctx.lock_db();
    snap = take(share::build_share_snapshot(*db, args.board_id, args.completion, args.date_format));
    ids = take(share::new_link_ids());
    nonce = take(share::random_nonce_hex());
    // The keys come from the URL secret and salt, and include the password only when one was
    // given.
    keys = take(share::derive_share_keys(
        ids.url_secret, has_password ? args.password : std::nullopt, ids.salt_hex));
    payload = take(share::encrypt_share_payload(keys.enc_key, nonce, snap.text));
  }

  // The upload answers the expiry that is stored and returned. A failed upload throws here, before
  // any row is written.
  const std::string expires = take(service.upload_share(
      {ids.token, snap.project_name, ids.salt_hex, nonce,
       has_password ? std::optional<std::string>(keys.verifier_hex) : std::nullopt, payload, ttl}));

  const int64_t now = now_ms();
  try {
    auto db = ctx.lock_db();
    // last_push is bound to the same ?7 as created_at, so a new link counts as pushed at its
    // creation. The key and verifier are stored so later pushes need no password.
    db->execute(
        "INSERT INTO shares (token, board_id, url_secret, salt_hex, has_password, ttl_days, "
        "created_at, last_push, expires_at, enc_key_hex, verifier_hex) "
        "VALUES (?1,?2,?3,?4,?5,?6,?7,?7,?8,?9,?10)",
        ids.token, args.board_id, ids.url_secret, ids.salt_hex, has_password ? 1 : 0, ttl, now,
        expires, share::hex_encode(keys.enc_key), keys.verifier_hex);
  } catch (const Error& e) {
    // Without its row the link could never be refreshed or stopped from here: take it down.
    service.request_share_revoke(ids.token);
    return Fail{e.what()};
  }
  return share_link(service, ids.token, args.board_id, snap.project_name, ids.url_secret,
                    has_password, ttl, now, now, expires);
}

CommandResult share_list(AppContext& ctx, const Args&) {
  const share::ShareService& service = service_of(ctx);
  auto db = ctx.lock_db();
  // Links whose board is gone still appear, named by the placeholder, newest first.
  Stmt st = db->prepare(
      "SELECT s.token, s.board_id, COALESCE(b.name,'(deleted project)'), s.url_secret, "
      "s.has_password, s.ttl_days, s.created_at, s.last_push, s.expires_at FROM shares s LEFT "
      "JOIN boards b ON b.id = s.board_id ORDER BY s.created_at DESC");
  return read_list(st, [&](Stmt& s) {
    return share_link(service, s.text(0), s.text(1), s.text(2), s.text(3), s.i64(4) == 1, s.i64(5),
                      s.i64(6), s.opt_i64(7), s.opt_text(8));
  });
}

// A shares row as push_share reads it. A key column left null makes the push derive the keys
// again.
struct StoredLink {
  std::string board_id, url_secret, salt_hex;
  bool has_password = false;
  int64_t ttl_days = 30;
  std::optional<std::string> enc_key_hex, verifier_hex;
};

CommandResult push_share(AppContext& ctx, const std::string& token,
                         const std::optional<std::string>& password,
                         const std::optional<SJson>& completion,
                         const std::optional<std::string>& date_format) {
  share::ShareService& service = service_of(ctx);
  StoredLink row;
  share::ShareKeys keys;
  bool derived = false;
  share::Snapshot snap;
  std::string hash, nonce, payload;
  {
    auto db = ctx.lock_db();
    try {
      Stmt st = db->prepare(
          "SELECT board_id, url_secret, salt_hex, has_password, ttl_days, enc_key_hex, "
          "verifier_hex FROM shares WHERE token = ?1");
      st.bind(1, token);
      row = query_row(st, [](Stmt& s) {
        return StoredLink{s.text(0), s.text(1),     s.text(2),    s.i64(3) == 1,
                          s.i64(4),  s.opt_text(5), s.opt_text(6)};
      });
    } catch (const Error&) {
      // Any Error while reading the row is answered as a link that is not on this device.
      return Fail{std::string(msg::kShareNotOnDevice)};
    }
    // A stored key is used only when the key and verifier are both present and the key is 64 hex
    // characters, which is 32 bytes. Otherwise the keys are derived again from the stored secret
    // and salt.
    if (row.enc_key_hex && row.verifier_hex && row.enc_key_hex->size() == 64) {
      auto key = share::hex_decode(*row.enc_key_hex);
      if (failed(key)) return Fail{std::string(msg::kShareKeyUnreadable)};
      keys = {std::get<std::string>(key), *row.verifier_hex};
    } else {
      const bool given = password && !password->empty();
      // A password link with no stored key cannot be derived again without its password, so the
      // push stops here.
      if (row.has_password && !given) return Fail{std::string(msg::kShareEarlierVersion)};
      keys = take(share::derive_share_keys(
          row.url_secret, row.has_password ? password : std::nullopt, row.salt_hex));
      derived = true;
    }
    snap = take(share::build_share_snapshot(*db, row.board_id, completion, date_format));
    // The hash covers the snapshot's hashing form, not the ciphertext, so an unchanged board
    // matches the stored hash even though each send uses a new nonce.
    hash = share::sha256_hex(snap.hashing_form);

    // A failed read leaves stored_hash empty, which only lets the push go ahead.
    std::optional<std::string> stored_hash;
    try {
      Stmt st = db->prepare("SELECT snap_hash FROM shares WHERE token = ?1");
      st.bind(1, token);
      if (st.step()) stored_hash = st.opt_text(0);
    } catch (const Error&) {
    }
    if (stored_hash && *stored_hash == hash) {
      // The page is current: nothing is sent and nothing is written.
      try {
        Stmt st = db->prepare("SELECT last_push FROM shares WHERE token = ?1");
        st.bind(1, token);
        if (st.step()) {
          // When nothing changed, the answer is the stored last push time, or now when none is
          // stored.
          if (auto last = st.opt_i64(0)) return Json(*last);
        }
      } catch (const Error&) {
      }
      return Json(now_ms());
    }
    // Each push that sends encrypts the payload under a fresh random nonce.
    nonce = take(share::random_nonce_hex());
    payload = take(share::encrypt_share_payload(keys.enc_key, nonce, snap.text));
  }

  // The upload reuses the row's token, salt and lifetime, so the link keeps its URL and the same
  // length of life.
  const std::string expires = take(service.upload_share(
      {token, snap.project_name, row.salt_hex, nonce,
       row.has_password ? std::optional<std::string>(keys.verifier_hex) : std::nullopt, payload,
       row.ttl_days}));

  const int64_t now = now_ms();
  auto db = ctx.lock_db();
  // The push time, expiry, hash and any newly derived keys are written in one transaction.
  Tx tx(*db);
  db->execute("UPDATE shares SET last_push = ?1, expires_at = ?2, snap_hash = ?4 WHERE token = ?3",
              now, expires, token, hash);
  // Keys derived on this push are stored, so later pushes use them without asking for the
  // password.
  if (derived) {
    db->execute("UPDATE shares SET enc_key_hex = ?1, verifier_hex = ?2 WHERE token = ?3",
                share::hex_encode(keys.enc_key), keys.verifier_hex, token);
  }
  tx.commit();
  return Json(now);
}

CommandResult share_refresh(AppContext& ctx, const Args& a) {
  const std::string token = a.text("token");
  const auto password = a.opt_text("password");
  const auto completion = a.opt_value("completion");
  const auto date_format = a.opt_text("dateFormat");
  return push_share(ctx, token, password,
                    completion ? std::optional<SJson>(SJson(*completion)) : std::nullopt,
                    date_format);
}

CommandResult share_revoke(AppContext& ctx, const Args& a) {
  const std::string token = a.text("token");
  // The remote revoke comes first. When it answers a reason, the row stays, so the link can still
  // be stopped later from here.
  if (auto why = service_of(ctx).request_share_revoke(token)) return Fail{*why};
  auto db = ctx.lock_db();
  db->execute("DELETE FROM shares WHERE token = ?1", token);
  return Json(nullptr);
}

}  // namespace

void register_share_commands(CommandTable& t) {
  // The three that send a request wait on the share service: they run apart.
  t.add("share_create", share_create, Runs::kApart);
  t.add("share_list", share_list);
  t.add("share_refresh", share_refresh, Runs::kApart);
  t.add("share_revoke", share_revoke, Runs::kApart);
}

}  // namespace velora
