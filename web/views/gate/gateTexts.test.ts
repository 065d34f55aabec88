import { describe, expect, it } from 'vitest';
import { ServerError } from '../../team-server/serverTransport';
import { code_sent_text, step_error_text, verify_text, welcome_title } from './gateTexts';

describe('second-step texts', () => {
  it.each([
    ['totp', 'a@x.test', 'a@x.test', 'Open your authenticator app and enter the current code.'],
    ['email', 'a@x.test', 'a@x.test', 'We sent a code to a@x.test. Signing in as a@x.test.'],
    ['email', '', 'a@x.test', 'We sent you a code. Signing in as a@x.test.'],
    ['email', 'a@x.test', '', 'We sent a code to a@x.test.'],
  ])('verify text for %s, sent to "%s", as "%s"', (method, sentTo, email, text) => {
    expect(verify_text(method, sentTo, email)).toBe(text);
  });

  it.each([
    ['a@x.test', 'Code sent to a@x.test. It expires in about ten minutes.'],
    ['', 'Code sent. It expires in about ten minutes.'],
  ])('code sent to "%s"', (sentTo, text) => expect(code_sent_text(sentTo)).toBe(text));

  it.each([
    [
      new ServerError('That code is not right. Try again.', 401),
      'That code is not right. Try again.',
    ],
    [
      new TypeError('Failed to fetch'),
      'Cannot reach that server. Check the address, and that the server is running.',
    ],
    [new ServerError('', 500), 'That did not work.'],
    [null, 'That did not work.'],
  ])('step error %#', (error, text) => expect(step_error_text(error)).toBe(text));

  it.each([
    ['Ann Lee', 'Welcome, Ann Lee'],
    ['  ', 'Welcome, there'],
    [undefined, 'Welcome, there'],
  ])('welcome title for %s', (name, text) => expect(welcome_title(name)).toBe(text));
});
