#pragma once
// The route groups, one file each.
#include "host/serve/http_server.h"
#include "team_server/board_access.h"
#include "team_server/router.h"
#include "team_server/team.h"

namespace velora::team {

void add_setup_routes(Router& r, Team& team);         // server info, health, set-up, join, sign-up
void add_auth_routes(Router& r, Team& team);          // login, forced password, logout, me
void add_mfa_routes(Router& r, Team& team);           // two-factor enrolment, codes, settings
void add_reset_routes(Router& r, Team& team);         // password forgot and reset
void add_account_routes(Router& r, Team& team);       // profile, password, sessions
void add_device_routes(Router& r, Team& team);        // wipe check
void add_stream_routes(Router& r, Team& team);        // event streams
void add_board_routes(Router& r, Team& team);         // boards
void add_board_part_routes(Router& r, Team& team);    // groups, columns, items, cells
void add_board_extra_routes(Router& r, Team& team);   // views, rules, deps, schedule, bin, search
void add_planning_routes(Router& r, Team& team);      // baselines, budget, costs, time, people
void add_record_routes(Router& r, Team& team);        // contacts, RAID
void add_me_routes(Router& r, Team& team);            // prefs, branding, policy, privacy
void add_file_routes(Router& r, Team& team);          // board files
void add_note_routes(Router& r, Team& team);          // personal notes, programmes
void add_template_routes(Router& r, Team& team);      // saved, built-in and document templates
void add_board_sync_routes(Router& r, Team& team);    // changes, board stream, check-outs, activity
void add_people_routes(Router& r, Team& team);        // people, connections, directory, presence
void add_workspace_routes(Router& r, Team& team);     // workspaces and their members
void add_board_member_routes(Router& r, Team& team);  // board members, access requests
void add_admin_people_routes(Router& r, Team& team);  // people, sign-up settings, bans
void add_admin_settings_routes(Router& r, Team& team);  // devices, branding, the audit log
void add_admin_report_routes(Router& r, Team& team);    // sign-in report, person export
void add_admin_content_routes(Router& r, Team& team);   // workspaces, projects, check-outs
void add_cover_routes(Router& r, Team& team);           // board covers and their pictures
void add_admin_delivery_routes(Router& r, Team& team);  // e-mail settings, test message
void add_admin_backup_routes(Router& r, Team& team);    // server backups and their schedule
void add_control_routes(Router& r, Team& team);         // /__test/, with the test hooks only
void add_control_board_routes(Router& r, Team& team);   // /__test/ seeded boards, sweeps
void add_control_store_routes(Router& r, Team& team);

// Chat: conversations, members, marks and the stream; messages; link search and resolve.
void add_chat_routes(Router& r, Team& team);
void add_chat_message_routes(Router& r, Team& team);
void add_chat_link_routes(Router& r, Team& team);
// The company forum and the jobs board.
void add_forum_routes(Router& r, Team& team);             // threads, replies, votes, polls
void add_forum_moderation_routes(Router& r, Team& team);  // pin, lock, delete, moderators
void add_job_routes(Router& r, Team& team);               // job posts
void add_job_application_routes(Router& r, Team& team);   // applications and their C.V.s

void add_announcement_routes(Router& r, Team& team);  // announcements, reads, acknowledgements
void add_task_routes(Router& r, Team& team);          // tasks, their updates, assignable people
void add_comment_routes(Router& r, Team& team);       // item comments, counts, mentions
void add_notification_routes(Router& r, Team& team);  // each person's notifications
void add_board_doc_routes(Router& r, Team& team);     // board documents, scrum documents

// A saved template the user may use: published to the company, or their own.
bool template_visible(Conn& c, const Actor& a, const std::string& id);

// The company policy as stored over its defaults (without the user's `can_edit`).
Json company_policy(Conn& c);
// The session's user when they are a team administrator (admin or owner); 403 otherwise.
Actor require_team_admin(Conn& c, const Session& s);
// Records an administrative action in the audit log, in the caller's transaction.
void audit(Conn& c, int64_t now, const Actor& by, std::string_view action, std::string_view target,
           std::string_view detail = "");

// Sends the outcome's message (its transaction has committed), then its answer.
void finish(Team& team, http::Response& res, Outcome out);

}  // namespace velora::team
