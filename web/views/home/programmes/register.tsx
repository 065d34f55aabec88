// Hands the programme cards and the Programmes page to the home view, once, when loaded.
import { registerCard, registerProgrammesPage } from '../cards/extra';
import { CARDS, ProgrammesPage } from './ProgrammesPage';

for (const [key, render] of Object.entries(CARDS)) registerCard(key, render);
registerProgrammesPage(() => <ProgrammesPage />);
