// A value kept as the JSON text it was read from. A board is kept this way rather than as its
// objects, which would outlive the screens' own copy; the offline copy seals the text as it
// is, and a stored one reads back as the value it stands for.

export class JsonText {
  constructor(readonly text: string) {}
}

/** The JSON text of a value: a kept text as it is, anything else written out. */
export function json_text(value: unknown): string {
  return value instanceof JsonText ? value.text : JSON.stringify(value ?? null);
}
