// Templates on the team server: who publishes, what each user sees, built-ins hidden for the
// whole company, document templates changed in place, and the company stream's events.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "stream_reader.h"

namespace velora::testing {
namespace {

class TeamTemplates : public BoardTest {
 protected:
  Reply post(const std::string& path, const std::string& role, const Json& body) {
    return call("POST", path, body, tok(role));
  }
  // A board of the owner's that everyone reads, to save templates from.
  const std::string& source() {
    if (source_.empty()) source_ = make_board("owner", "company", true, "Source");
    return source_;
  }
  Reply save(const std::string& role, const std::string& name, const Json& visibility = nullptr) {
    Json body{{"name", name}};
    if (!visibility.is_null()) body["visibility"] = visibility;
    return post("/api/boards/" + source() + "/templates", role, body);
  }
  // The saved templates `role` sees, by name, with their visibility.
  std::map<std::string, std::string> seen(const std::string& role) {
    std::map<std::string, std::string> out;
    const Reply r = call("GET", "/api/templates", nullptr, tok(role));
    for (const Json& t : r.body["templates"]) {
      out[t["name"].get<std::string>()] = t["visibility"].get<std::string>();
    }
    return out;
  }
  Json docs(const std::string& role) {
    return call("GET", "/api/doc-templates", nullptr, tok(role)).body["templates"];
  }

 private:
  std::string source_;
};

TEST_F(TeamTemplates, OnlyAdministratorsMayPublishAndTheirTemplatesStartPublished) {
  const struct {
    const char* role;
    bool can_publish;
    const char* saved_as;
  } cases[] = {
      {"owner", true, "company"},
      {"admin", true, "company"},
      {"editor", false, "personal"},
      {"viewer", false, "personal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    EXPECT_EQ(call("GET", "/api/templates", nullptr, tok(c.role)).body["can_publish"],
              c.can_publish);
    EXPECT_EQ(call("GET", "/api/doc-templates", nullptr, tok(c.role)).body["can_publish"],
              c.can_publish);
    const Reply r = save(c.role, std::string("From ") + c.role);
    ASSERT_EQ(r.status, 200) << dump(r.body);
    EXPECT_EQ(r.body["visibility"], c.saved_as);
  }
  // Everyone sees the published ones and their own, never another's personal one.
  EXPECT_EQ(seen("viewer"), (std::map<std::string, std::string>{{"From admin", "company"},
                                                                {"From owner", "company"},
                                                                {"From viewer", "personal"}}));
  // An administrator may still keep one to themselves when saving.
  ASSERT_EQ(save("admin", "Draft", "personal").status, 200);
  EXPECT_EQ(seen("admin").at("Draft"), "personal");
  EXPECT_EQ(seen("editor").count("Draft"), 0u);
}

TEST_F(TeamTemplates, PublishingAndMakingPersonalMoveATemplateInAndOutOfEveryonesList) {
  const std::string id = save("admin", "Handover", "personal").body["id"];
  const std::string path = "/api/templates/" + id;
  EXPECT_EQ(seen("editor").count("Handover"), 0u);

  ASSERT_EQ(call("PATCH", path, Json{{"visibility", "company"}}, tok("admin")).status, 200);
  const Json listed = call("GET", "/api/templates", nullptr, tok("editor")).body["templates"];
  const Json* row = find_by(listed, "id", id);
  ASSERT_NE(row, nullptr) << dump(listed);
  EXPECT_EQ((*row)["visibility"], "company");
  EXPECT_EQ((*row)["mine"], false);
  EXPECT_EQ((*row)["can_manage"], false);
  // Someone else may neither withdraw nor rename it.
  EXPECT_EQ(call("PATCH", path, Json{{"visibility", "personal"}}, tok("editor")).status, 403);
  EXPECT_EQ(call("PATCH", path, Json{{"name", "Mine now"}}, tok("editor")).status, 403);

  ASSERT_EQ(call("PATCH", path, Json{{"visibility", "personal"}}, tok("admin")).status, 200);
  EXPECT_EQ(seen("editor").count("Handover"), 0u);
  EXPECT_EQ(seen("admin").at("Handover"), "personal");

  // Its maker keeps a published template published when renaming it, though only an
  // administrator could have published it.
  const std::string theirs = save("editor", "Snags").body["id"];
  ASSERT_EQ(call("PATCH", "/api/templates/" + theirs, Json{{"visibility", "company"}}, tok("admin"))
                .status,
            200);
  const Reply renamed = call("PATCH", "/api/templates/" + theirs,
                             Json{{"name", "Snag list"}, {"visibility", "company"}}, tok("editor"));
  ASSERT_EQ(renamed.status, 200) << dump(renamed.body);
  EXPECT_EQ(seen("viewer").at("Snag list"), "company");

  for (const Json& bad : {Json("everyone"), Json(3)}) {
    EXPECT_EQ(call("PATCH", path, Json{{"visibility", bad}}, tok("admin")).status, 400) << bad;
  }
}

TEST_F(TeamTemplates, BuiltinsHiddenForTheCompanyAreKeptPerKindUntilRestored) {
  auto set = [&](const std::string& role, const std::string& kind, const std::string& key,
                 bool hidden) {
    return post("/api/template-builtins", role,
                Json{{"kind", kind}, {"key", key}, {"hidden", hidden}});
  };
  ASSERT_EQ(set("admin", "board", "crm", true).body["hidden"], Json::array({"crm"}));
  // Hiding one twice keeps one entry; the document built-ins are a list of their own.
  EXPECT_EQ(set("owner", "board", "bugs", true).body["hidden"], Json::array({"bugs", "crm"}));
  EXPECT_EQ(set("owner", "board", "bugs", true).body["hidden"], Json::array({"bugs", "crm"}));
  EXPECT_EQ(set("admin", "doc", "pid", true).body["hidden"], Json::array({"pid"}));
  EXPECT_EQ(call("GET", "/api/templates", nullptr, tok("viewer")).body["hidden_builtins"],
            Json::array({"bugs", "crm"}));
  EXPECT_EQ(call("GET", "/api/doc-templates", nullptr, tok("viewer")).body["hidden_builtins"],
            Json::array({"pid"}));

  // Neither hiding nor restoring is anyone else's to do, and a refusal changes nothing.
  for (const std::string role : {"editor", "viewer", "commenter"}) {
    EXPECT_EQ(set(role, "board", "tasks", true).status, 403) << role;
    EXPECT_EQ(set(role, "board", "crm", false).status, 403) << role;
  }
  EXPECT_EQ(set("admin", "board", "crm", false).body["hidden"], Json::array({"bugs"}));
  EXPECT_EQ(call("GET", "/api/templates", nullptr, tok("editor")).body["hidden_builtins"],
            Json::array({"bugs"}));

  EXPECT_EQ(set("admin", "project", "crm", true).status, 400);
  EXPECT_EQ(set("admin", "board", "", true).status, 400);
}

TEST_F(TeamTemplates, ADocumentTemplateSentBackWithItsIdIsThatTemplateChanged) {
  const Json charter{{"name", "Charter"}, {"sections", Json::array({{{"title", "Aims"}}})}};
  const Reply made =
      post("/api/doc-templates", "admin", Json{{"template", charter}, {"visibility", "personal"}});
  ASSERT_EQ(made.status, 200) << dump(made.body);
  const std::string id = made.body["id"];
  EXPECT_TRUE(docs("editor").empty());

  // Publishing sends the listed record back: same id, and the listing's own keys are not kept.
  Json listed = docs("admin")[0];
  const Reply published =
      post("/api/doc-templates", "admin", Json{{"template", listed}, {"visibility", "company"}});
  ASSERT_EQ(published.status, 200) << dump(published.body);
  EXPECT_EQ(published.body["id"], id);
  Json seen_by_editor = docs("editor");
  ASSERT_EQ(seen_by_editor.size(), 1u) << dump(seen_by_editor);
  EXPECT_EQ(seen_by_editor[0]["id"], id);
  EXPECT_EQ(seen_by_editor[0]["mine"], false);
  EXPECT_EQ(seen_by_editor[0]["can_manage"], false);

  // Someone who may not manage it cannot overwrite it through its id.
  Json changed = seen_by_editor[0];
  changed["name"] = "Hijacked";
  EXPECT_EQ(post("/api/doc-templates", "editor", Json{{"template", changed}}).status, 403);
  EXPECT_EQ(docs("viewer")[0]["name"], "Charter");

  // Replacing keeps the id; making it personal takes it out of the others' lists.
  listed["name"] = "Project charter";
  ASSERT_EQ(post("/api/doc-templates", "admin", Json{{"template", listed}}).status, 200);
  EXPECT_EQ(docs("viewer")[0]["name"], "Project charter");
  ASSERT_EQ(
      post("/api/doc-templates", "admin", Json{{"template", listed}, {"visibility", "personal"}})
          .body["id"],
      id);
  EXPECT_TRUE(docs("editor").empty());
  EXPECT_EQ(docs("admin").size(), 1u);

  // An id the user cannot see (or that names nothing) makes a new template of their own.
  for (const std::string& other : {id, std::string("doc_local_123")}) {
    Json copy = charter;
    copy["id"] = other;
    const Reply r = post("/api/doc-templates", "editor", Json{{"template", copy}});
    ASSERT_EQ(r.status, 200) << dump(r.body);
    EXPECT_NE(r.body["id"], other);
  }
  EXPECT_EQ(docs("editor").size(), 2u);
  EXPECT_EQ(docs("admin")[0]["name"], "Project charter");
}

TEST_F(TeamTemplates, EveryChangeOfTheTemplatesReachesEveryonesCompanyStream) {
  const std::string saved = save("editor", "Weekly").body["id"];
  const std::string doc =
      post("/api/doc-templates", "editor", Json{{"template", {{"name", "Memo"}}}}).body["id"];
  const struct {
    const char* what;
    const char* role;
    const char* method;
    std::string path;
    Json body;
  } cases[] = {
      {"save", "editor", "POST", "/api/boards/" + source() + "/templates",
       Json{{"name", "Another"}}},
      {"publish", "admin", "PATCH", "/api/templates/" + saved, Json{{"visibility", "company"}}},
      {"hide a built-in", "admin", "POST", "/api/template-builtins",
       Json{{"kind", "board"}, {"key", "crm"}, {"hidden", true}}},
      {"restore it", "admin", "POST", "/api/template-builtins",
       Json{{"kind", "board"}, {"key", "crm"}, {"hidden", false}}},
      {"save a document template", "editor", "POST", "/api/doc-templates",
       Json{{"template", {{"name", "Note"}}}}},
      {"delete a document template", "editor", "DELETE", "/api/doc-templates/" + doc, nullptr},
      {"delete", "editor", "DELETE", "/api/templates/" + saved, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The viewer made none of these and hears every one.
    StreamReader s(server(), ticketed(server(), "/api/chat/events", tok("viewer")),
                   "event: templates");
    const Reply r = call(c.method, c.path, c.body, tok(c.role));
    ASSERT_EQ(r.status, 200) << dump(r.body);
    const std::string text = s.finish();
    EXPECT_NE(text.find("event: templates\ndata: {\"type\":\"templates\"}"), std::string::npos)
        << text;
  }
  // A refused change and a read announce nothing; the programmes' own event follows them.
  StreamReader s(server(), ticketed(server(), "/api/chat/events", tok("viewer")),
                 "event: programmes");
  EXPECT_EQ(post("/api/template-builtins", "editor", Json{{"key", "crm"}}).status, 403);
  EXPECT_EQ(call("GET", "/api/templates", nullptr, tok("admin")).status, 200);
  ASSERT_EQ(post("/api/programmes", "editor", Json{{"programme", {{"name", "North"}}}}).status,
            200);
  const std::string text = s.finish();
  EXPECT_EQ(text.find("event: templates"), std::string::npos) << text;
  EXPECT_NE(text.find("event: programmes\ndata: {\"type\":\"programmes\"}"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace velora::testing
