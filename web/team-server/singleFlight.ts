// One run at a time. A call while a run is going asks for one more run after it, however many
// calls came: a burst of events costs two runs, and the last one sees the latest state.
export function single_flight(run: () => Promise<void>): () => Promise<void> {
  let running: Promise<void> | null = null;
  let again = false;
  return () => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          again = false;
          await run();
        } while (again);
      } finally {
        running = null;
      }
    })();
    return running;
  };
}
