import { configure } from '@testing-library/react';

// View modules load lazily and compile on first use: on a busy machine that takes longer than
// the default second a find waits.
configure({ asyncUtilTimeout: 5000 });
