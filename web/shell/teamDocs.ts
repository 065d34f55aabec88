// Board documents and scrum documents reach the team server through the team-server client,
// which stands below them in the floors; the shell hands them their requests. Each asks whether
// the user is signed in on every use, so one installation at start serves signing in and out.
import { setDocTransport } from '../board/boardDocs';
import { setScrumServer } from '../scrum/sync';
import {
  read_board_doc,
  read_scrum_doc,
  write_board_doc,
  write_scrum_doc,
} from '../team-server/docTransports';
import { is_signed_in } from '../team-server/serverTransport';

export function install_team_docs(): void {
  setDocTransport({ signedIn: is_signed_in, read: read_board_doc, write: write_board_doc });
  setScrumServer({ signedIn: is_signed_in, get: read_scrum_doc, put: write_scrum_doc });
}
