// Opens an update's download page through the host's opener, else in a new browser window.
export async function openUpdateUrl(url: string): Promise<void> {
  const opener = (
    window.__VELORA_HOST__ as
      | (VeloraHost & {
          opener?: { openUrl?: (u: string) => Promise<void>; open?: (u: string) => Promise<void> };
        })
      | undefined
  )?.opener;
  const open = opener?.openUrl ?? opener?.open;
  if (open) {
    try {
      await open.call(opener, url);
      return;
    } catch {
      // fall back to the browser
    }
  }
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // nothing to report
  }
}
