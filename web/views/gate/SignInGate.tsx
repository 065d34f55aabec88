// The sign-in gate around the application: until a session is ready (or the user chose to work
// on this computer only) it shows its own screens instead.
import { useEffect, type ReactNode } from 'react';
import {
  CHECKING_TEXT,
  company_config,
  sign_in_address,
  useGate,
} from '../../team-server/serverTransport';
import { GateCard } from './GateParts';
import { ProfileScreen } from './ProfileScreen';
import { SetupTeamStep } from './SetupTeamStep';
import { SignInScreen, WorkLocallyButton } from './SignInScreen';

export function SignInGate({ children }: { children: ReactNode }) {
  const step = useGate((s) => s.step);
  const user = useGate((s) => s.user);

  useEffect(() => {
    void useGate.getState().start();
  }, []);

  const gate = useGate.getState();
  const workLocally = () => void gate.work_locally();

  if (step === 'ready') return <>{children}</>;
  if (step === 'profile') return <ProfileScreen user={user} onDone={gate.profile_done} />;
  if (step === 'sign-in') {
    return <SignInScreen onSignedIn={gate.signed_in} onWorkLocally={workLocally} />;
  }
  if (step === 'setup') {
    return (
      <GateCard>
        <SetupTeamStep
          address={sign_in_address(company_config())}
          onDone={(owner) => gate.signed_in(owner, false)}
        />
        <WorkLocallyButton onWorkLocally={workLocally} />
      </GateCard>
    );
  }
  return (
    <GateCard>
      <p className="gate-checking" role="status">
        {CHECKING_TEXT}
      </p>
    </GateCard>
  );
}
