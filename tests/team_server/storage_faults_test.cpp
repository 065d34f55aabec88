// A full or read-only store: writes, sign-ins and backup runs are refused with a sentence that
// says so (507 full, 503 cannot be written), reads keep working, nothing refused is stored, a
// failed backup run keeps its reason, and a start on such storage names the folder and what is
// wrong with it.
#include <sys/wait.h>

#include "team_fixture.h"

namespace velora::testing {
namespace {

struct StorageCase {
  const char* fault;
  int status;
  const char* sentence;
};
const StorageCase kStorageCases[] = {
    {"full", 507,
     "The server's storage is full, so nothing was saved. Ask your administrator to free space "
     "on the server."},
    {"readonly", 503,
     "The server cannot write to its storage, so nothing was saved. Ask your administrator to "
     "check the server's data folder."},
};

class StorageFaults : public TeamServerTest {
 protected:
  void TearDown() override { call("POST", "/__test/storage", Json{{"fault", ""}}); }
  static Reply keyed(const std::string& method, const std::string& path, const Json& body,
                     const std::string& token, const std::string& key) {
    return server().call(method, path, body, token, {{"Idempotency-Key", key}});
  }
};

TEST_F(StorageFaults, WritesAreRefusedWithTheStoragesTroubleAndReadsGoOn) {
  for (const StorageCase& c : kStorageCases) {
    SCOPED_TRACE(c.fault);
    SetUp();
    const std::string owner = token_of("owner");
    const Reply seeded = call("POST", "/__test/seed-board", Json{{"items", 3}});
    ASSERT_EQ(seeded.status, 200);
    const std::string board = seeded.body["id"];
    const std::string items = "/api/boards/" + board + "/items";
    ASSERT_EQ(call("POST", "/__test/storage", Json{{"fault", c.fault}}).status, 200);

    const Reply note = keyed("POST", "/api/notes", Json{{"title", "Lost"}}, owner, "n-1");
    const Reply item = keyed("POST", items, Json{{"name", "Lost item"}}, owner, "i-1");
    const Reply plain = call("POST", items, Json{{"name", "Lost too"}}, owner);
    const Reply sign_in = login(email("editor"), password("editor"));
    for (const Reply* r : {&note, &item, &plain, &sign_in}) {
      EXPECT_EQ(r->status, c.status) << dump(r->body);
      EXPECT_EQ(r->body.value("error", ""), c.sentence);
    }
    const Reply backup = call("POST", "/api/admin/backups/run", Json::object(), owner);
    EXPECT_EQ(backup.status, c.status) << dump(backup.body);

    // Reads go on, and show nothing of the refused writes.
    const Reply notes = call("GET", "/api/notes", nullptr, owner);
    ASSERT_EQ(notes.status, 200);
    EXPECT_TRUE(notes.body["notes"].empty());
    const Reply b = call("GET", "/api/boards/" + board, nullptr, owner);
    ASSERT_EQ(b.status, 200);
    EXPECT_EQ(b.body["items"].size(), 3u);
    const Reply list = call("GET", "/api/admin/backups", nullptr, owner);
    ASSERT_EQ(list.status, 200);
    int failed = 0;
    for (const auto& r : list.body["backups"])
      failed += r["status"] == "failed" && r["error"] == c.sentence;
    EXPECT_EQ(failed, 1) << "the failed run is not recorded with its reason: " << dump(list.body);

    // Once the storage takes writes again, the same request is applied, once.
    ASSERT_EQ(call("POST", "/__test/storage", Json{{"fault", ""}}).status, 200);
    EXPECT_EQ(keyed("POST", items, Json{{"name", "Lost item"}}, owner, "i-1").status, 200);
    EXPECT_EQ(keyed("POST", items, Json{{"name", "Lost item"}}, owner, "i-1").status, 200);
    const Reply after = call("GET", "/api/boards/" + board, nullptr, owner);
    int named = 0;
    for (const auto& i : after.body["items"]) named += i["name"] == "Lost item";
    EXPECT_EQ(named, 1);
    EXPECT_EQ(login(email("editor"), password("editor")).status, 200);
  }
}

// Runs the server on `data` with a storage fault from the start; answers its exit status and
// what it wrote to standard error.
std::pair<int, std::string> start_with_fault(const std::filesystem::path& data, const char* fault) {
  int err[2];
  if (pipe(err) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(err[0]);
    close(err[1]);
    setenv("VELORA_TEST_STORAGE_FAULT", fault, 1);
    execl(VELORA_TEAM_SERVER_BIN, VELORA_TEAM_SERVER_BIN, "--data-dir", data.c_str(), "--port", "0",
          "--test-hooks", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, text};
}

TEST(StorageFaultsAtStart, TheStartNamesTheFolderAndItsTrouble) {
  for (const auto& [fault, words] :
       {std::pair{"full", "its disk is full"}, std::pair{"readonly", "it cannot be written"}}) {
    SCOPED_TRACE(fault);
    TempDir dir;
    const auto data = dir.path() / "team";
    const auto [status, text] = start_with_fault(data, fault);
    EXPECT_EQ(status, 1);
    EXPECT_NE(text.find(data.string()), std::string::npos) << text;
    EXPECT_NE(text.find(words), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace velora::testing
