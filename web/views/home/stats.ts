// The home statistics in one place: per-project figures, the sums over a scope, health, risks,
// baseline drift, project windows and earned value.
export * from './project';
export * from './summary';
export * from './evm';
