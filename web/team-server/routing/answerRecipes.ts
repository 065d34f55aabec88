// Answers the routing can make again: the offline copy keeps such an answer by its recipe and
// makes its own copy when it first needs one, rather than cloning the answer while the screens
// wait for it.

const recipes = new WeakMap<object, () => unknown>();

/** `make` answers a new value equal to `answer` that shares no object with it. */
export function with_recipe<T extends object>(answer: T, make: () => unknown): T {
  recipes.set(answer, make);
  return answer;
}

/** The recipe of an answer, once: whoever keeps the answer takes it. */
export function take_recipe(answer: unknown): (() => unknown) | undefined {
  if (answer === null || typeof answer !== 'object') return undefined;
  const make = recipes.get(answer);
  recipes.delete(answer);
  return make;
}
