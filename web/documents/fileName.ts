// The name a saved document gets in the project's files folder.

// Control characters are exactly what has to go.
// eslint-disable-next-line no-control-regex
const UNSAFE = /[\\/:*?"<>|\u0000-\u001f\u007f]/g;

/** Cleans a title into a file name; never yields an empty name, "." or "..". */
export function cleanDocumentName(title: string): string {
  let name = title.replace(UNSAFE, ' ').replace(/\s+/g, ' ').trim().replace(/\.+$/, '');
  name = name.slice(0, 120).trim();
  return name === '' || name === '.' || name === '..' ? 'Document' : name;
}

export function documentFileName(title: string, version: string): string {
  const base = cleanDocumentName(title.trim() === '' ? 'Document' : title);
  const v = version.trim();
  // The version is part of the name too, so it is cleaned the same way.
  const suffix = v === '' ? '' : ` v${v.replace(UNSAFE, ' ').replace(/\s+/g, ' ')}`;
  return `${base}${suffix}.html`;
}
