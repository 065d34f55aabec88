// The team server's load runs, by hand (each starts its own server with its test hooks):
//   velora_team_server_load [sign-in] [seconds]     32 clients signing in, reading and editing
//   velora_team_server_load board [people] [seconds]
//                                                   people editing one board as fast as answered
//   velora_team_server_load company [--windows N] [--active M] [--seconds S] [--slow K]
//                                   [--boards B] [--sample S] [--data-dir DIR]
//                                   [--proxy [--attacker ADDR]]
//                                                   a whole company through one address, or
//                                                   through a proxy the server trusts
// Each prints its figures and exits 1 when a request it did not mean to be refused was.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "load_support.h"

int main(int argc, char** argv) {
  using namespace velora::load;
  std::string mode = "sign-in";
  int at = 1;  // the first argument after the mode
  if (argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0]))) {
    mode = argv[1];
    at = 2;
  }
  const auto number = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
  if (mode == "sign-in") return run_sign_in_load(number(at, 60));
  if (mode == "board") return run_board_load(number(at, 32), number(at + 1, 60));
  if (mode == "company") {
    CompanyOptions o;
    for (int i = 2; i < argc; i += 2) {
      const std::string k = argv[i];
      if (k == "--proxy") {
        o.through_proxy = true;
        --i;
        continue;
      }
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", k.c_str());
        return 2;
      }
      const std::string v = argv[i + 1];
      if (k == "--windows")
        o.windows = std::stoi(v);
      else if (k == "--active")
        o.active = std::stoi(v);
      else if (k == "--seconds")
        o.seconds = std::stoi(v);
      else if (k == "--slow")
        o.slow_bodies = std::stoi(v);
      else if (k == "--boards")
        o.boards = std::stoi(v);
      else if (k == "--sample")
        o.sample_seconds = std::stoi(v);
      else if (k == "--data-dir")
        o.keep_dir = v;
      else if (k == "--attacker")
        o.attacker = v;
      else {
        std::fprintf(stderr, "unknown option %s\n", k.c_str());
        return 2;
      }
    }
    return run_company_load(o);
  }
  std::fprintf(stderr, "modes: sign-in, board, company\n");
  return 2;
}
