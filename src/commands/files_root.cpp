// Where the program keeps its files: the data folder and the files root. None of these
// commands touches the database.
#include "portability/files_root.h"
#include "commands/registry.h"

namespace velora {

void register_files_root_commands(CommandTable& t) {
  t.add("data_dir", [](AppContext& ctx, const Args&) -> CommandResult {
    return files::data_dir_info(ctx.paths);
  });
  t.add("get_files_root", [](AppContext& ctx, const Args&) -> CommandResult {
    return files::files_root_info(ctx.paths);
  });
  t.add("set_files_root", [](AppContext& ctx, const Args& a) -> CommandResult {
    const std::string path = a.text("path");
    return files::set_files_root(ctx.paths, *ctx.picked, path);
  });
}

}  // namespace velora
