// View modules load lazily and compile on first use: on a busy machine that takes longer than
// the default second a find waits. Only files with a document draw anything; the others skip
// loading the testing library (and React's DOM) at all.
if (typeof document !== 'undefined') {
  const { configure } = await import('@testing-library/react');
  configure({ asyncUtilTimeout: 5000 });
}

export {};
