// The refusal of a command the company server does not offer.

export class NotOnServerError extends Error {
  constructor(command: string) {
    super(
      "This feature isn't on the company server yet, so nothing was saved (" +
        command +
        '). It still works in the Solo app.',
    );
    this.name = 'NotOnServerError';
  }
}
