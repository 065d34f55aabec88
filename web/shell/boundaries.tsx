// A view that fails to draw takes only itself down; the outer boundary is the last resort.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { errorText } from '../ipc/ipc';
import { Icon } from '../ui/Icon';

interface ViewProps {
  viewKey: string;
  children: ReactNode;
}
interface ViewState {
  error: unknown;
  key: string;
}

export class ViewErrorBoundary extends Component<ViewProps, ViewState> {
  state: ViewState = { error: null, key: this.props.viewKey };

  static getDerivedStateFromError(error: unknown): Partial<ViewState> {
    return { error: error ?? new Error('Unknown error') };
  }

  // Choosing another view clears the error.
  static getDerivedStateFromProps(props: ViewProps, state: ViewState): Partial<ViewState> | null {
    return props.viewKey !== state.key ? { key: props.viewKey, error: null } : null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('View error:', error, info.componentStack);
  }

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div className="view-error" role="alert">
        <div className="view-error-icon">
          <Icon name="puzzle" size={36} />
        </div>
        <h2>This view hit an error</h2>
        <p>
          The rest of the app is fine — pick another view from the sidebar. Your data is untouched.
        </p>
        <pre>{errorText(this.state.error)}</pre>
      </div>
    );
  }
}

interface OuterState {
  error: unknown;
}

export class OuterErrorBoundary extends Component<{ children: ReactNode }, OuterState> {
  state: OuterState = { error: null };

  static getDerivedStateFromError(error: unknown): OuterState {
    return { error: error ?? new Error('Unknown error') };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('Application error:', error, info.componentStack);
  }

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div className="outer-error" role="alert">
        <h1>Something went wrong</h1>
        <pre>{errorText(this.state.error)}</pre>
        <div className="outer-error-actions">
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => this.setState({ error: null })}
          >
            Try again
          </button>
          <button type="button" className="btn" onClick={() => window.location.reload()}>
            Reload
          </button>
        </div>
      </div>
    );
  }
}
