/*
 * Drives one board through its whole life via commands sent to a spawned server: create, list,
 * rename, archive, restore, delete, restore from deleted, then fetch. Each step is confirmed by a
 * later listing or fetch rather than by its own reply, which is null for the mutating commands. A
 * second board created without a scaffold shows that the default columns come from scaffolding.
 */
#include <gtest/gtest.h>

#include "support/serve_process.h"
#include "support/temp_app.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

TEST(ServeBoards, BoardLifecycleOverHttp) {
  testing::TempDir dir;
  testing::ServeProcess serve(dir.path() / "data");

  const std::string id =
      serve.value("create_board", {{"name", "Road map"}, {"visibility", "private"}});
  // 36 characters is the length of a hyphenated UUID in text form.
  ASSERT_EQ(id.size(), 36u);
  // With scaffold set to false the board is created empty, which is checked when its bundle shows
  // no columns.
  const std::string bare = serve.value("create_board", {{"name", "Bare"}, {"scaffold", false}});

  Json boards = serve.value("list_boards");
  ASSERT_EQ(boards.size(), 2u);
  // Boards are listed in creation order.
  EXPECT_EQ(boards[0]["id"], id);
  EXPECT_EQ(boards[1]["id"], bare);

  EXPECT_TRUE(serve.value("rename_board", {{"boardId", id}, {"name", "Roadmap"}}).is_null());
  EXPECT_TRUE(serve.value("archive_board", {{"boardId", id}}).is_null());
  const Json folder = serve.value("get_project_folder", {{"boardId", id}});
  EXPECT_EQ(folder["archived"], true);
  EXPECT_TRUE(fs::is_directory(folder["folder"].get<std::string>()));
  // The same flag comes back as the number 1 from list_boards but as a boolean from
  // get_project_folder.
  EXPECT_EQ(serve.value("list_boards")[0]["archived"], 1);

  EXPECT_TRUE(serve.value("restore_board", {{"boardId", id}}).is_null());
  EXPECT_EQ(serve.value("get_project_folder", {{"boardId", id}})["archived"], false);

  EXPECT_TRUE(serve.value("delete_board", {{"boardId", id}}).is_null());
  EXPECT_EQ(serve.value("list_boards").size(), 1u);
  const Json deleted = serve.value("list_deleted_boards");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0]["name"], "Roadmap");
  // The deleted listing counts items per board, and this board never had any.
  EXPECT_EQ(deleted[0]["items"], 0);

  EXPECT_TRUE(serve.value("restore_deleted_board", {{"boardId", id}}).is_null());
  EXPECT_TRUE(serve.value("list_deleted_boards").empty());

  const Json bundle = serve.value("get_board", {{"boardId", id}});
  EXPECT_EQ(bundle["board"]["name"], "Roadmap");
  EXPECT_EQ(bundle["board"]["archived"], 0);
  // The default scaffold gives 12 columns, 3 groups and 3 automations. The label at index 3 of the
  // second column reads "Done".
  EXPECT_EQ(bundle["columns"].size(), 12u);
  EXPECT_EQ(bundle["groups"].size(), 3u);
  EXPECT_EQ(bundle["automations"].size(), 3u);
  EXPECT_EQ(bundle["columns"][1]["settings"]["labels"][3]["text"], "Done");
  EXPECT_TRUE(serve.value("get_board", {{"boardId", bare}})["columns"].empty());

  // Errors come back as the dispatcher's sentences.
  Json r = serve.ipc("rename_board", {{"boardId", "gone"}, {"name", "x"}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["error"], "That project could not be found. It may already have been purged.");
  r = serve.ipc("get_board", {{"boardId", "gone"}});
  // A missing board in get_board surfaces the database's own message instead of a sentence.
  EXPECT_EQ(r["error"], "Query returned no rows");
}

}  // namespace
}  // namespace velora
