// The home page and the Programmes page: one module in two modes.
import { HomePage, type HomePageProps } from './home/HomePage';

export type { HomePageProps as HomeViewProps };
export { HomeGrid, useProjectStats } from './home/HomePage';
export {
  myWorkItems,
  setMyWorkDue,
  setMyWorkStatus,
  useMyWork,
  type Me,
  type MyWorkItem,
} from './home/mywork';
export { registerCard, registerProgrammesPage, type CardContext } from './home/cards/extra';

export function HomeView(props: Partial<HomePageProps>) {
  return (
    <HomePage
      mode={props.mode ?? 'home'}
      greeting={props.greeting}
      myTasks={props.myTasks}
      me={props.me}
    />
  );
}
