// The name of a report's stored copy: the cleaned title, then the local date and time.
import { cleanDocumentName } from '../../documents/fileName';

const pad2 = (n: number) => String(n).padStart(2, '0');

export function reportFileName(title: string, at: Date): string {
  const base = cleanDocumentName(title.trim() === '' ? 'Report' : title);
  const day = `${at.getFullYear()}-${pad2(at.getMonth() + 1)}-${pad2(at.getDate())}`;
  return `${base} ${day} ${pad2(at.getHours())}${pad2(at.getMinutes())}.html`;
}
