// Long tables draw their first rows until asked for all: thousands of rows take the browser
// seconds to lay out, and a company that large looks people and projects up by search.
export const FIRST_ROWS = 100;

export function MoreRows({
  drawn,
  total,
  noun,
  hint,
  onAll,
}: {
  drawn: number;
  total: number;
  noun: string;
  hint: string;
  onAll: () => void;
}) {
  if (drawn >= total) return null;
  return (
    <p className="ui-dim">
      Showing {drawn} of {total} {noun}. {hint}{' '}
      <button type="button" className="btn" onClick={onAll}>
        Show all
      </button>
    </p>
  );
}
