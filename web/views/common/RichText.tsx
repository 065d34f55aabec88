// Stored rich text shown only after the sanitiser has rebuilt it in an inert document.
import { sanitiseHtml } from '../../board/richText';

export function RichText({
  text,
  className,
}: {
  text: string | null | undefined;
  className?: string;
}) {
  return <div className={className} dangerouslySetInnerHTML={{ __html: sanitiseHtml(text) }} />;
}
