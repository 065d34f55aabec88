// The themes offered in Appearance. Each has a block of colour tokens in themes.css.

export interface Theme {
  id: string;
  name: string;
  dark: boolean;
  // page, sidebar, brand, card, border, accent
  preview: [string, string, string, string, string, string];
}

export const THEMES: Theme[] = [
  {
    id: 'velora',
    name: 'Velora Blue',
    dark: true,
    preview: ['#0C121B', '#09101A', '#2F9BE8', '#131B27', '#233042', '#22C3CF'],
  },
  {
    id: 'veloralight',
    name: 'Velora Light',
    dark: false,
    preview: ['#F3F7FB', '#0B1A2B', '#1A72BA', '#FFFFFF', '#DCE5EF', '#0E9FB0'],
  },
  {
    id: 'midnight',
    name: 'Midnight',
    dark: true,
    preview: ['#0D1117', '#090C11', '#56C271', '#161B22', '#262D36', '#8B7CFF'],
  },
  {
    id: 'nebula',
    name: 'Nebula',
    dark: true,
    preview: ['#0B0A14', '#0A0812', '#A78BFA', '#141220', '#2A2450', '#22D3EE'],
  },
  {
    id: 'sunset',
    name: 'Sunset',
    dark: false,
    preview: ['#FFF8F4', '#2B1410', '#FF6B4A', '#FFFFFF', '#F5DDD2', '#FFB020'],
  },
  {
    id: 'ocean',
    name: 'Ocean',
    dark: false,
    preview: ['#F2F9FD', '#082B3D', '#0EA5E9', '#FFFFFF', '#D6E9F4', '#06B6D4'],
  },
  {
    id: 'contrast',
    name: 'High Contrast',
    dark: true,
    preview: ['#000000', '#000000', '#00E070', '#0A0A0A', '#4D4D4D', '#FFE800'],
  },
  {
    id: 'graphite',
    name: 'Graphite',
    dark: true,
    preview: ['#15161A', '#101114', '#E8A44C', '#1C1E23', '#2E323A', '#F0B96B'],
  },
  {
    id: 'sand',
    name: 'Sand',
    dark: false,
    preview: ['#FAF6F0', '#2E241A', '#B4763C', '#FFFFFF', '#E8DCCA', '#CE9A5C'],
  },
  {
    id: 'plum',
    name: 'Plum',
    dark: true,
    preview: ['#140F1C', '#0F0B16', '#C77DFF', '#1D1628', '#322740', '#E0AAFF'],
  },
  {
    id: 'nordic',
    name: 'Nordic',
    dark: false,
    preview: ['#F4F6F9', '#2E3440', '#5E81AC', '#FFFFFF', '#DFE4EC', '#81A1C1'],
  },
];

// The board store keeps the chosen theme and owns its default.
export { DEFAULT_THEME } from '../board/store/state';

export const COLOUR_TOKENS = [
  '--brand',
  '--brand-2',
  '--brand-soft',
  '--accent',
  '--bg',
  '--surface',
  '--surface-2',
  '--surface-3',
  '--sidebar',
  '--sidebar-text',
  '--text',
  '--text-2',
  '--text-3',
  '--border',
  '--border-2',
  '--grid-line',
  '--hover',
  '--selected',
  '--glow',
  '--ok',
  '--warn',
  '--hero',
  '--btn-bg',
  '--btn-acc-bg',
  '--btn-hero-bg',
  '--on-brand',
  '--on-btn',
  '--on-accent',
  '--on-hero',
] as const;
