// Where the team server is. The built-in address is where the run script starts one; a host
// adapter may hand another (velora-serve does so only under its test hooks).

export const built_in_team_server = 'http://127.0.0.1:8420';

function host_team_server(): string | null {
  const host = (globalThis as { __VELORA_HOST__?: { teamServer?: unknown } }).__VELORA_HOST__;
  const url = host?.teamServer;
  return typeof url === 'string' && url.trim() !== '' ? url.trim() : null;
}

// The host is injected before any module runs, so one look at load is enough.
export const team_server_address: string = host_team_server() ?? built_in_team_server;

/** The address every path is appended to: trailing slashes removed. */
export function server_base(): string {
  return team_server_address.replace(/\/+$/, '');
}

/** The host name shown when neither a company name nor an address is known. */
export function server_host_name(): string {
  try {
    return new URL(team_server_address).hostname;
  } catch {
    return team_server_address;
  }
}
