import { createRoot } from 'react-dom/client';

function App() {
  return <div className="boot">Velora Nexa</div>;
}

createRoot(document.getElementById('root')!).render(<App />);
