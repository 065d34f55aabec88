// The help dialog of one scrum tab. Titles and points are plain text.
import { Modal } from './Dialogs';
import { CARD_POINTS, HELP, type TabKey } from './help';

export function HelpDialog({ topic, onClose }: { topic: TabKey; onClose: () => void }) {
  const t = HELP[topic];
  return (
    <Modal title={t.title} className="scrum-help" onClose={onClose}>
      <p className="scrum-lead">{t.lead}</p>
      <ol className="scrum-help-points">
        {t.points.map(([head, text]) => (
          <li key={head}>
            <strong>{head}</strong> {text}
          </li>
        ))}
      </ol>
      {t.cards ? (
        <>
          <h4>What each card means</h4>
          <dl className="scrum-cards">
            {CARD_POINTS.map(([card, meaning]) => (
              <div key={card}>
                <dt>{card}</dt>
                <dd>{meaning}</dd>
              </div>
            ))}
          </dl>
        </>
      ) : null}
      <div className="dlg-actions">
        <button type="button" className="btn btn-primary" onClick={onClose}>
          Got it
        </button>
      </div>
    </Modal>
  );
}
