// Pieces every gate screen draws: the card and the error note.
import type { ReactNode } from 'react';
import './gate.css';

export function GateCard({ children, wide }: { children: ReactNode; wide?: boolean }) {
  return (
    <div className="gate-page">
      <section className={'ui-card gate-card' + (wide ? ' gate-card-wide' : '')}>
        <p className="gate-brand">Velora</p>
        {children}
      </section>
    </div>
  );
}

export function ErrorNote({ text, lead }: { text: string; lead?: string }) {
  if (!text) return null;
  return (
    <div className="ui-note ui-note-error" role="alert">
      {lead ? <b>{lead}</b> : null}
      {text}
    </div>
  );
}
