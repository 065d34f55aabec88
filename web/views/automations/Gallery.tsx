// The gallery of ready-made rules, searchable, grouped by category; adding saves one switched on.
import { useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import type { BoardBundle } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { Modal } from './Modal';
import { buildRecipes, searchRecipes, type Recipe } from './recipes';
import { describeRule } from './vocabulary';

export function Gallery(props: { bundle: BoardBundle; boardId: string; onClose: () => void }) {
  const [query, setQuery] = useState('');
  const say = (t: string) => useBoard.getState().say(t);
  const { columns, groups } = props.bundle;
  // Built with the board's groups, so each sentence names the group the saved rule uses.
  const saved = useMemo(() => buildRecipes(columns, groups), [columns, groups]);
  const found = searchRecipes(saved, query);
  const categories = [...new Set(found.map((r) => r.category))];

  const add = async (rule: Recipe) => {
    try {
      await api.saveAutomation(props.boardId, {
        name: rule.name,
        trigger: rule.trigger,
        conditions: rule.conditions,
        actions: rule.actions,
        enabled: 1,
      });
    } catch (e) {
      say(errorText(e));
      return;
    }
    await useBoard.getState().refresh();
    props.onClose();
    say('Automation added and switched on');
  };

  return (
    <Modal label="Ready-made automations" className="au-gallery" onClose={props.onClose}>
      <div className="au-dlg-head">
        <h2 className="dlg-title">Ready-made automations</h2>
        <button type="button" className="btn" onClick={props.onClose}>
          Close
        </button>
      </div>
      <p className="dlg-body">
        Pick one and it is added switched on. You can edit or delete it afterwards. Every rule here
        only changes data on this board.
      </p>
      <input
        className="au-search"
        type="search"
        placeholder="Search rules…"
        aria-label="Search rules"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      {found.length === 0 ? (
        <p className="au-empty">No ready-made rule matches “{query}”. Try Build your own.</p>
      ) : null}
      {categories.map((cat) => (
        <section key={cat} className="au-cat">
          <h3 className="au-cat-title">{cat}</h3>
          {found
            .filter((r) => r.category === cat)
            .map((r) => (
              <div key={r.name} className="au-recipe">
                <span className="au-recipe-icon" aria-hidden="true">
                  {r.icon}
                </span>
                <div className="au-recipe-text">
                  <div className="au-recipe-name">{r.name}</div>
                  <div className="au-recipe-reason">{r.reason}</div>
                  <div className="au-recipe-sentence">
                    {describeRule(r.trigger, r.conditions, r.actions, columns)}
                  </div>
                </div>
                <button
                  type="button"
                  className="btn"
                  aria-label={`Add ${r.name}`}
                  onClick={() => void add(r)}
                >
                  Add
                </button>
              </div>
            ))}
        </section>
      ))}
    </Modal>
  );
}
