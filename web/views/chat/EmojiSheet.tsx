// The composer's emoji sheet.
import { EMOJI_SECTIONS } from './emoji';

export function EmojiSheet(props: { onPick: (e: string) => void }) {
  return (
    <div className="chat-emoji-sheet popup-surface" role="dialog" aria-label="Emoji">
      {EMOJI_SECTIONS.map((s) => (
        <section key={s.title}>
          <h4>{s.title}</h4>
          <div className="chat-emoji-grid">
            {s.emoji.map((e) => (
              <button key={e} type="button" className="chat-emoji" onClick={() => props.onPick(e)}>
                {e}
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
