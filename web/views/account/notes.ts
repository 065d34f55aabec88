// The account page's one error line and one success line, shared by its tabs.
export interface PageNotes {
  fail: (text: string) => void;
  done: (text: string) => void;
}
