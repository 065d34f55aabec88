// The home page and the Programmes page: one module in two modes.
import { HomePage, type HomePageProps } from './HomePage';

export type { HomePageProps as HomeViewProps };
export { HomeGrid, useProjectStats } from './HomePage';
export {
  myWorkItems,
  setMyWorkDue,
  setMyWorkStatus,
  useMyWork,
  type Me,
  type MyWorkItem,
} from './mywork';
export { registerCard, registerProgrammesPage, type CardContext } from './cards/extra';

export function HomeView(props: Partial<HomePageProps>) {
  return (
    <HomePage
      mode={props.mode ?? 'home'}
      greeting={props.greeting}
      myTasks={props.myTasks}
      me={props.me}
      team={props.team}
    />
  );
}
