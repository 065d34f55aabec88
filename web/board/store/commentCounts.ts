// A comment count per item arrives as a number (older servers) or as {total, open}.

/** The total of one entry, or null when it is neither shape. */
export function commentTotal(entry: unknown): number | null {
  if (typeof entry === 'number') return Number.isFinite(entry) ? entry : null;
  if (entry && typeof entry === 'object' && !Array.isArray(entry)) {
    const total = (entry as Record<string, unknown>)['total'];
    return typeof total === 'number' && Number.isFinite(total) ? total : null;
  }
  return null;
}
