// The host adapter, injected by the desktop host or velora-serve before the page's scripts run.
interface VeloraHost {
  kind: 'desktop' | 'serve';
  /** velora-serve under its test hooks: the team server to use instead of the built-in one. */
  teamServer?: string;
  /** velora-serve under its test hooks: open working locally, as after a sign-out. */
  startLocal?: boolean;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>; // rejects with the error text (a string)
  listen(event: string, cb: (payload: unknown) => void): Promise<() => void>;
  dialog: {
    message(
      text: string,
      opts?: { title?: string; kind?: 'info' | 'warning' | 'error' },
    ): Promise<void>;
    open(opts: {
      multiple?: boolean;
      directory?: boolean;
      title?: string;
      defaultPath?: string;
      filters?: { name: string; extensions: string[] }[];
    }): Promise<string | string[] | null>;
    save(opts: {
      title?: string;
      defaultPath?: string;
      filters?: { name: string; extensions: string[] }[];
    }): Promise<string | null>;
    // After a save dialog's file is written: the text naming where it went (a browser host
    // downloads the file and names it).
    saved?(path: string): Promise<string>;
  };
  opener: { openUrl(url: string): Promise<void>; revealItemInDir(path: string): Promise<void> };
}

interface Window {
  __VELORA_HOST__?: VeloraHost;
}
