// The commands that read a file the page names: only a file the user picked (or one inside
// the store) is read, and only an ordinary file, so a named pipe never holds the thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "commands/board_fixture.h"
#include "core/messages.h"

namespace velora::testing {
namespace {

namespace fs = std::filesystem;

class PickedSources : public BoardFixture {
 protected:
  PickedSources() { fs::create_directories(home); }
  // The argument object of `cmd` naming `path`.
  Json args(const std::string& cmd, const fs::path& path) const {
    if (cmd == "attach_files") return {{"boardId", b}, {"srcs", {path.string()}}};
    if (cmd == "import_project") return {{"src", path.string()}};
    return {{"srcPath", path.string()}};
  }

  TempDir scratch;
  fs::path home = scratch.path() / "home";
  std::string b = board("Plan");
  const std::vector<std::string> commands = {"attach_files", "import_project", "inspect_backup",
                                             "restore_backup"};
};

TEST_F(PickedSources, OnlyPickedPathsAreRead) {
  const fs::path secret = home / "id_rsa";
  std::ofstream(secret) << "private key";
  for (const std::string& cmd : commands) {
    // Whether the file is there or not, the answer is the same: nothing to learn from it.
    EXPECT_EQ(err(cmd, args(cmd, secret)), msg::kNotPickedPath) << cmd;
    EXPECT_EQ(err(cmd, args(cmd, home / "absent.zip")), msg::kNotPickedPath) << cmd;
  }
}

TEST_F(PickedSources, ANamedPipeIsRefusedWithoutWaiting) {
  const fs::path pipe = home / "plan.velora";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  app->ctx.picked->add(pipe.string());
  // Should a command wait on the pipe, a writer that comes late lets the test end and fail.
  std::atomic<bool> done{false};
  std::thread rescue([&] {
    for (int i = 0; i < 100 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (!done) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (const std::string& cmd : commands) {
    const auto started = std::chrono::steady_clock::now();
    const CommandResult r = call(cmd, args(cmd, pipe));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(r.ok()) << cmd;
    EXPECT_LT(took, std::chrono::seconds(2)) << cmd << ": " << r.error();
  }
  done = true;
  rescue.join();
  EXPECT_EQ(ok("list_boards").size(), 1u);
}

}  // namespace
}  // namespace velora::testing
