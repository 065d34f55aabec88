/*
 * Writes a new board's starting rows. Four keyed templates are plain data (columns, groups and
 * labelled items) that write_template inserts in order. The default project instead inserts its
 * twelve columns and three groups directly, then the default views and three automation rules.
 * seed_template chooses between them by key and afterwards adds the default views to a board still
 * without any, and DefaultSeeder exposes the three public routines as the Seeder service.
 */
#include "seed/seed.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/helpers.h"
#include "core/ids.h"
#include "core/search_index.h"

namespace velora::seed {

namespace {

// One status label as listed to label_set, which gives it its id.
struct Label {
  const char* text;
  const char* color;
};

// {"labels":[{"color":..,"id":0,"text":..},..]} with ids in list order.
std::string label_set(std::initializer_list<Label> labels) {
  Json list = Json::array();
  // Ids count from 0, so in the default project's Status list 2 is "Stuck" and 3 is "Done".
  int64_t id = 0;
  for (const Label& l : labels) {
    Json o = Json::object();
    o["color"] = l.color;
    o["id"] = id++;
    o["text"] = l.text;
    list.push_back(std::move(o));
  }
  Json s = Json::object();
  s["labels"] = std::move(list);
  return canonical(s);
}

// Canonical text of an object written inline as key/value pairs, e.g. {{"max", 5}}.
std::string settings(Json s) { return canonical(s); }

// The value form of a chosen label, {"id": id}, used both for status cells and rule triggers.
Json choice(int64_t id) {
  Json v = Json::object();
  v["id"] = id;
  return v;
}

// A column as a template lists it: settings are already the stored text, and pos is its sort key,
// independent of insert order.
struct Column {
  const char* title;
  const char* type;
  std::string settings;
  double pos;
};

struct Group {
  const char* title;
  const char* color;
};

// An item's name and the label id written to its cell in the template's first column.
struct Item {
  const char* name;
  int64_t label;
};

// A keyed template: columns in insert order (the first is the status column when `items`
// carry labels), groups at positions 1.., items in the first group, each with its label cell.
struct Template {
  std::vector<Column> columns;
  std::vector<Group> groups;
  std::vector<Item> items;
};

// Stored settings for columns that have none.
const std::string kEmpty = "{}";

// Each seed_ routine draws a fresh id from new_id, binds it as ?1 and returns it so later rows can
// refer to it; width starts at 0.
std::string seed_column(Conn& c, std::string_view board_id, std::string_view title,
                        std::string_view type, std::string_view settings, double pos) {
  std::string id = new_id();
  c.execute(
      "INSERT INTO columns_(id,board_id,title,type,settings,pos,width) VALUES "
      "(?1,?2,?3,?4,?5,?6,0)",
      id, board_id, title, type, settings, pos);
  return id;
}

std::string seed_group(Conn& c, std::string_view board_id, std::string_view title,
                       std::string_view color, double pos) {
  std::string id = new_id();
  c.execute("INSERT INTO groups_(id,board_id,title,color,pos) VALUES (?1,?2,?3,?4,?5)", id,
            board_id, title, color, pos);
  return id;
}

// Also refreshes the new item's search row (before any of its cells exist).
std::string seed_item(Conn& c, std::string_view board_id, std::string_view group_id,
                      std::string_view name, double pos) {
  std::string id = new_id();
  // created_at and updated_at share one now_ms reading through the repeated ?6.
  c.execute(
      "INSERT INTO items(id,board_id,group_id,name,pos,created_at,updated_at) VALUES "
      "(?1,?2,?3,?4,?5,?6,?6)",
      id, board_id, group_id, name, pos, now_ms());
  refresh_search_index(c, id);
  return id;
}

void seed_cell(Conn& c, std::string_view item_id, std::string_view column_id, const Json& value) {
  // A second value for the same item and column overwrites the first.
  c.execute("INSERT OR REPLACE INTO cells(item_id,column_id,value) VALUES (?1,?2,?3)", item_id,
            column_id, canonical(value));
}

void write_template(Conn& c, std::string_view board_id, const Template& t) {
  std::string status_col;
  // Insert order, not pos, decides which column is first: in crm "Deal Stage" goes in first at pos
  // 2, although "Contact" sorts before it at pos 1.
  for (const Column& col : t.columns) {
    std::string id = seed_column(c, board_id, col.title, col.type, col.settings, col.pos);
    if (status_col.empty()) status_col = std::move(id);
  }
  std::string first_group;
  // Groups take positions 1, 2, ... in list order; items all go into the first group, also at 1,
  // 2, ....
  double pos = 1;
  for (const Group& g : t.groups) {
    std::string id = seed_group(c, board_id, g.title, g.color, pos++);
    if (first_group.empty()) first_group = std::move(id);
  }
  pos = 1;
  for (const Item& it : t.items) {
    const std::string item = seed_item(c, board_id, first_group, it.name, pos++);
    // In crm the item with label 1 gets {"id":1}, which is "Qualified" in that column's label
    // list.
    seed_cell(c, item, status_col, choice(it.label));
  }
}

Template crm() {
  return {{{"Deal Stage", "status",
            label_set({{"Lead", "#C4C4C4"},
                       {"Qualified", "#579BFC"},
                       {"Proposal", "#FDAB3D"},
                       {"Won", "#00C875"},
                       {"Lost", "#E2445C"}}),
            2},
           {"Contact", "text", kEmpty, 1},
           {"Email", "email", kEmpty, 3},
           {"Phone", "phone", kEmpty, 4},
           {"Deal Value", "number", settings({{"agg", "sum"}, {"unit", "£"}}), 5},
           {"Location", "location", kEmpty, 6},
           {"Rating", "rating", settings({{"max", 5}}), 7}},
          {{"Active Pipeline", "#00C875"}},
          {{"Northwind Ltd", 1}, {"Acme Construction", 2}, {"Blue Harbour", 3}}};
}

Template marketing() {
  return {{{"Stage", "status",
            label_set({{"Idea", "#C4C4C4"},
                       {"Drafting", "#FDAB3D"},
                       {"Review", "#579BFC"},
                       {"Published", "#00C875"}}),
            2},
           {"Owner", "people", kEmpty, 1},
           {"Channel", "dropdown",
            settings({{"options", Json::array({"Blog", "Email", "LinkedIn", "Paid"})}}), 3},
           {"Publish Date", "date", kEmpty, 4},
           {"Budget", "number", settings({{"agg", "sum"}, {"unit", "£"}}), 5},
           {"Assets", "files", kEmpty, 6}},
          {{"This Month", "#FF6B9D"}},
          {{"Launch announcement", 0}, {"Case study: Velora", 1}, {"Webinar invite", 2}}};
}

// No labelled column and no items, so write_template writes no cells for this template.
Template sales() {
  return {{{"Owner", "people", kEmpty, 1},
           {"Forecast", "number", settings({{"agg", "sum"}, {"unit", "£"}}), 2},
           {"Close Date", "date", kEmpty, 3},
           {"Probability", "number", settings({{"unit", "%"}}), 4},
           {"Weighted", "formula",
            settings({{"src", "ROUND({Forecast} * {Probability} / 100, 2)"}}), 5}},
          {{"Q1", "#6C5CE7"}, {"Q2", "#00C875"}},
          {}};
}

Template agile() {
  return {{{"Status", "status",
            label_set({{"Backlog", "#C4C4C4"},
                       {"In Progress", "#FDAB3D"},
                       {"In Review", "#579BFC"},
                       {"Done", "#00C875"}}),
            2},
           {"Owner", "people", kEmpty, 1},
           {"Story Points", "number", settings({{"agg", "sum"}}), 3},
           {"Sprint", "dropdown",
            settings({{"options", Json::array({"Sprint 1", "Sprint 2", "Sprint 3"})}}), 4},
           {"Epic", "tags", kEmpty, 5},
           {"Timeline", "timeline", kEmpty, 6}},
          {{"Sprint 1", "#6C5CE7"}, {"Sprint 2", "#00C875"}, {"Backlog", "#C4C4C4"}},
          {{"User can sign in", 0}, {"Password reset flow", 1}, {"Audit trail on edits", 2}}};
}

// An automation before it is stored: trigger, conditions and actions become canonical JSON text on
// insert.
struct Rule {
  const char* name;
  Json trigger;
  Json conditions;
  Json actions;
};

// One action object, {key: value, "type": type}, e.g. move_to_group with a group title.
Json action(const char* type, const char* key, const char* value) {
  Json a = Json::object();
  a[key] = value;
  a["type"] = type;
  return a;
}

// Fires when the column titled "Status" changes to the label with the given id.
Json status_trigger(int64_t to) {
  Json t = Json::object();
  t["column"] = "Status";
  t["on"] = "column_changed";
  t["to"] = choice(to);
  return t;
}

// Rules name columns and groups by title rather than id, and their label ids follow the default
// project's lists: 3 is "Done" and 2 is "Stuck" in Status, and 2 is "High" in Priority.
std::vector<Rule> sample_rules() {
  Json created = Json::object();
  created["on"] = "item_created";
  Json high = Json::object();
  high["column"] = "Priority";
  high["op"] = "eq";
  high["value"] = choice(2);
  return {
      {"When status becomes Done, move to Launch group", status_trigger(3), Json::array(),
       Json::array({action("move_to_group", "group", "Phase 3 · Launch"),
                    action("add_update", "text", "{name} is done 🎉")})},
      {"When a High priority item is created, flag it for review", created, Json::array({high}),
       Json::array(
           {action("add_update", "text", "High priority item added: {name} — needs an owner")})},
      {"When status becomes Stuck, post an update on the item", status_trigger(2), Json::array(),
       Json::array({action("add_update", "text", "{name} is stuck — please review")})},
  };
}

}  // namespace

void seed_default_views(Conn& c, std::string_view board_id) {
  // Each view gets a fresh id and the config text '{}'.
  static constexpr std::pair<std::string_view, std::string_view> kViews[] = {
      {"Table", "table"},         {"Board", "kanban"},       {"Timeline", "timeline"},
      {"Workload", "workload"},   {"Calendar", "calendar"},  {"RAID log", "raid"},
      {"Baselines", "baselines"}, {"Dashboard", "dashboard"}};
  double pos = 0;
  for (const auto& [name, kind] : kViews) {
    c.execute("INSERT INTO views_(id,board_id,name,kind,config,pos) VALUES (?1,?2,?3,?4,'{}',?5)",
              new_id(), board_id, name, kind, pos++);
  }
}

void seed_default_project(Conn& c, std::string_view board_id) {
  // Unlike a keyed template, the default project writes no item cells and no items.
  const std::vector<Column> columns = {
      {"Owner", "people", kEmpty, 1},
      {"Status", "status",
       label_set({{"Not Started", "#C4C4C4"},
                  {"Working on it", "#FDAB3D"},
                  {"Stuck", "#E2445C"},
                  {"Done", "#00C875"},
                  {"On Hold", "#7E5EF8"}}),
       2},
      {"Priority", "priority",
       label_set({{"Low", "#579BFC"},
                  {"Medium", "#FDAB3D"},
                  {"High", "#E2445C"},
                  {"Critical", "#BB3354"}}),
       3},
      {"Timeline", "timeline", kEmpty, 4},
      {"Due Date", "date", kEmpty, 5},
      {"Est. Hours", "number", settings({{"agg", "sum"}, {"unit", "h"}}), 6},
      {"Rate", "number", settings({{"agg", "avg"}, {"unit", "£"}}), 7},
      {"Cost", "formula", settings({{"format", "currency"}, {"src", "{Est. Hours} * {Rate}"}}), 8},
      {"Progress", "progress", kEmpty, 9},
      {"Tags", "tags", kEmpty, 10},
      {"Files", "files", kEmpty, 11},
      {"Depends On", "dependency", kEmpty, 12},
  };
  for (const Column& col : columns) {
    seed_column(c, board_id, col.title, col.type, col.settings, col.pos);
  }
  // Groups are fixed at positions 1 to 3; the first sample rule moves items to the third one by
  // its title.
  seed_group(c, board_id, "Phase 1 · Discovery", "#6C5CE7", 1);
  seed_group(c, board_id, "Phase 2 · Build", "#00C875", 2);
  seed_group(c, board_id, "Phase 3 · Launch", "#FDAB3D", 3);
  // Views come before the rules, so seed_template's later count finds them and adds none.
  seed_default_views(c, board_id);
  // Every sample rule is inserted enabled.
  for (const Rule& r : sample_rules()) {
    c.execute(
        "INSERT INTO automations(id,board_id,name,trigger,conditions,actions,enabled) VALUES "
        "(?1,?2,?3,?4,?5,?6,1)",
        new_id(), board_id, r.name, canonical(r.trigger), canonical(r.conditions),
        canonical(r.actions));
  }
}

void seed_template(Conn& c, std::string_view board_id, std::string_view key) {
  if (key == "crm") {
    write_template(c, board_id, crm());
  } else if (key == "marketing") {
    write_template(c, board_id, marketing());
  } else if (key == "sales") {
    write_template(c, board_id, sales());
  } else if (key == "agile") {
    write_template(c, board_id, agile());
  } else {
    seed_default_project(c, board_id);
  }
  // An unreadable count is treated as none.
  const int64_t views =
      try_scalar<int64_t>(c, "SELECT COUNT(*) FROM views_ WHERE board_id=?1", board_id).value_or(0);
  // Keyed templates write no views, so this is where their boards get them; a board that already
  // has any view keeps its set unchanged.
  if (views == 0) seed_default_views(c, board_id);
}

}  // namespace velora::seed

namespace velora {

namespace {

// Forwards each Seeder call unchanged to the routine of the same name in velora::seed.
class DefaultSeeder final : public Seeder {
 public:
  void seed_default_project(Conn& c, std::string_view board_id) override {
    seed::seed_default_project(c, board_id);
  }
  void seed_default_views(Conn& c, std::string_view board_id) override {
    seed::seed_default_views(c, board_id);
  }
  void seed_template(Conn& c, std::string_view board_id, std::string_view key) override {
    seed::seed_template(c, board_id, key);
  }
};

}  // namespace

// Each call returns a new DefaultSeeder.
std::shared_ptr<Seeder> make_seeder() { return std::make_shared<DefaultSeeder>(); }

}  // namespace velora
