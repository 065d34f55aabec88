import { createRoot } from 'react-dom/client';
import './bridgeProbe';

function App() {
  return <div className="boot">Velora Nexa</div>;
}

createRoot(document.getElementById('root')!).render(<App />);
