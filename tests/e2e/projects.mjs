// A default project (every standard column, its groups) made through the commands, with ways
// to add columns and items to its first group, and opening it on a view.
import { invoke, ready } from "./support.mjs";

export async function scaffoldProject(page, name) {
  const boardId = await invoke(page, "create_board", { name, scaffold: true });
  let bundle = await invoke(page, "get_board", { boardId });
  const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0].id;
  const col = (title) => bundle.columns.find((c) => c.title === title);
  const label = (title, text) =>
    col(title).settings.labels.find((l) => l.text === text);
  const column = async (title, kind, settings) => {
    await invoke(page, "create_column", { boardId, title, kind, settings });
    bundle = await invoke(page, "get_board", { boardId });
  };
  const item = async (itemName, values = {}) => {
    const itemId = await invoke(page, "create_item", {
      boardId,
      groupId: group,
      parentId: null,
      name: itemName,
    });
    for (const [title, value] of Object.entries(values))
      await invoke(page, "set_cell", {
        itemId,
        columnId: col(title).id,
        value,
      });
    return itemId;
  };
  return { boardId, bundle, group, col, label, column, item };
}

// Reloads the page on the board (as the last one opened) and shows `view`.
export async function openOn(page, boardId, view) {
  // The page's own start finishes first: it records the board it opened as the last one.
  await ready(page);
  await page.evaluate(
    (id) => localStorage.setItem("velora.lastBoardId", id),
    boardId,
  );
  await page.reload();
  await ready(page);
  await page.evaluate((v) => window.__VELORA_SHELL__.setView(v), view);
}
