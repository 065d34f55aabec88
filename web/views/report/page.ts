// The whole report as one self-contained HTML page: cover, contents, the chosen sections and
// the end note, with a print style sheet for the chosen paper.
import { richTextToPlain } from '../../board/richText';
import { accentOf, footerText, logoOf, type ReportBranding } from './branding';
import { reportFigures, shortDate, type Figures } from './figures';
import type { ReportData } from './gather';
import type { ReportOptions } from './options';
import { esc } from './parts';
import { contentSections, type SectionInput } from './sections';

export function reportTitle(boardName: string): string {
  return `${boardName} — project plan`;
}

function cover(data: ReportData, fig: Figures, branding: ReportBranding, now: number): string {
  const b = data.bundle.board;
  const company = branding.company.trim();
  const client = branding.client.trim();
  const logo = logoOf(branding.logo);
  const description = richTextToPlain(b.description ?? '').trim();
  const card = (label: string, value: string, cls = '') =>
    `<div class="card ${cls}"><div class="card-label">${esc(label)}</div><div class="card-value">${esc(value)}</div></div>`;
  const healthCls = fig.health === 'On track' ? 'good' : fig.health === 'At risk' ? 'warn' : 'bad';
  const rows: [string, string][] = [['Report date', shortDate(now)]];
  if (fig.window) {
    rows.push(['Plan window', `${shortDate(fig.window.start)} – ${shortDate(fig.window.end)}`]);
  }
  if (company) rows.push(['Prepared by', company]);
  return (
    '<section class="cover">' +
    `<div class="kicker">${esc(company || 'Project plan')}</div>` +
    (logo ? `<img class="logo" src="${esc(logo)}" alt="">` : '') +
    `<h1>${esc(b.name)}</h1>` +
    '<div class="subtitle">Project plan &amp; timeline report</div>' +
    (client ? `<div class="for">Prepared for <b>${esc(client)}</b></div>` : '') +
    (description ? `<p class="desc">${esc(description)}</p>` : '') +
    '<div class="cards">' +
    card('Tasks', String(fig.tasks.length)) +
    card('Complete', `${fig.completePct}%`) +
    card('Workstreams', String(fig.groups.length)) +
    card('Status', fig.health, healthCls) +
    '</div>' +
    `<table class="facts">${rows.map(([k, v]) => `<tr><th>${esc(k)}</th><td>${esc(v)}</td></tr>`).join('')}</table>` +
    `<div class="cover-foot">${esc(footerText(branding))}</div>` +
    '</section>'
  );
}

export function buildReportPage(
  data: ReportData,
  opts: ReportOptions,
  branding: ReportBranding,
  now: number,
): string {
  const accent = accentOf(branding.accent);
  const fig = reportFigures(data.bundle, now);
  const input: SectionInput = { data, fig, opts, now, accent };
  const sections = contentSections(input);
  const name = data.bundle.board.name;
  let body = opts.cover ? cover(data, fig, branding, now) : '';
  if (opts.contents && sections.length > 2) {
    body +=
      '<section class="contents"><h2>Contents</h2><ol>' +
      sections.map((s) => `<li>${esc(s.title)}</li>`).join('') +
      '</ol></section>';
  }
  body += sections
    .map(
      (s, i) =>
        `<section class="part part-${s.key}"><h2><span class="num">${i + 1}</span>${esc(s.title)}</h2>${s.html}</section>`,
    )
    .join('');
  body += `<footer class="end">${esc([name, shortDate(now), footerText(branding)].join(' · '))}</footer>`;
  return (
    '<!DOCTYPE html><html lang="en-GB"><head><meta charset="utf-8">' +
    `<title>${esc(reportTitle(name))}</title>` +
    `<style>${styleSheet(accent, opts)}</style></head><body>${body}</body></html>`
  );
}

function styleSheet(accent: string, opts: ReportOptions): string {
  const paper = `${opts.paper === 'Letter' ? 'Letter' : 'A4'} ${opts.landscape ? 'landscape' : 'portrait'}`;
  return `@page{size:${paper};margin:13mm 12mm}
*{box-sizing:border-box;-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:#1d2330;margin:0;padding:28px 32px;font-size:12px;line-height:1.45;background:#fff}
@media print{body{padding:0}}
h1{font-size:34px;margin:6px 0 4px;line-height:1.15}
h2{font-size:18px;margin:0 0 10px;padding-bottom:6px;border-bottom:2px solid ${accent};display:flex;align-items:center;gap:10px}
h2 .num{display:inline-flex;align-items:center;justify-content:center;min-width:24px;height:24px;border-radius:12px;background:${accent};color:#fff;font-size:12px}
h3{font-size:13px;margin:16px 0 6px;display:flex;align-items:center;gap:6px}
h3 .count{color:#6b7280;font-weight:400}
section.part{margin:0 0 26px;break-inside:auto}
.cover{min-height:170mm;display:flex;flex-direction:column;padding:18px 0;break-after:page;page-break-after:always}
.kicker{text-transform:uppercase;letter-spacing:.12em;font-size:12px;font-weight:700;color:${accent}}
.logo{max-height:64px;max-width:240px;object-fit:contain;margin:14px 0 6px;align-self:flex-start}
.subtitle{font-size:16px;color:#4b5563;margin-bottom:10px}
.for{font-size:14px;margin:4px 0}
.desc{max-width:720px;color:#374151;white-space:pre-wrap}
.cards{display:flex;gap:12px;margin:22px 0}
.card{flex:1;border:1px solid #e3e6ec;border-top:4px solid ${accent};border-radius:6px;padding:12px 14px}
.card-label{color:#6b7280;font-size:11px;text-transform:uppercase;letter-spacing:.06em}
.card-value{font-size:24px;font-weight:700;margin-top:4px}
.card.good .card-value,.tile.good .tile-value,td.good{color:#1f8a4c}
.card.warn .card-value{color:#c27c0e}
.card.bad .card-value,.tile.bad .tile-value,td.bad,.bad{color:#c0392b}
.facts{width:auto;align-self:flex-start}
.facts th{text-align:left;color:#6b7280;font-weight:500;padding:3px 18px 3px 0}
.facts td{padding:3px 0;font-weight:600}
.cover-foot{margin-top:auto;padding-top:14px;border-top:1px solid #e3e6ec;color:#6b7280}
.contents{margin-bottom:26px}
.contents ol{font-size:14px;line-height:1.9;padding-left:22px}
.lede{font-size:13px;margin:0 0 12px;max-width:980px}
.note{color:#6b7280;font-style:italic}
.tiles{display:flex;gap:10px;margin:10px 0 12px;flex-wrap:wrap}
.tile{flex:1;min-width:110px;border:1px solid #e3e6ec;border-left:4px solid ${accent};border-radius:6px;padding:8px 12px}
.tile-value{font-size:20px;font-weight:700}
.tile-label{color:#6b7280;font-size:11px}
.overall{display:flex;align-items:center;gap:10px;margin:8px 0 12px}
.overall span{color:#4b5563;white-space:nowrap}
.overall .bar{flex:1}
.overall.small{margin:0}
.bar{height:10px;background:#eceff4;border-radius:5px;overflow:hidden;min-width:60px}
.bar span{display:block;height:100%;background:${accent}}
.bar.over span{background:#c0392b}
table{border-collapse:collapse;width:100%}
.grid{margin:6px 0 10px;table-layout:fixed}
.grid th{text-align:left;background:#f3f5f9;color:#374151;font-weight:600;border-bottom:2px solid ${accent};padding:5px 6px;font-size:11px}
.grid td{border-bottom:1px solid #e8ebf0;padding:4px 6px;vertical-align:top;overflow-wrap:anywhere}
.grid tr{break-inside:avoid}
.register{table-layout:auto}
.register th{overflow-wrap:anywhere;vertical-align:bottom}
.register th,.register td{padding-left:4px;padding-right:4px}
.register .chip{white-space:nowrap}
td.num{text-align:right;font-variant-numeric:tabular-nums}
.chip{display:inline-block;padding:1px 8px;border-radius:9px;color:#fff;font-size:11px;font-weight:600}
.sev{display:inline-block;padding:1px 8px;border-radius:9px;font-weight:600;font-size:11px}
.sev.critical{background:#a4261b;color:#fff}
.sev.high{background:#fde2e0;color:#a4261b}
.sev.medium{background:#fdf0d5;color:#8a5a00}
.sev.low{background:#e2f4e8;color:#1f6b3c}
.updates{list-style:none;padding:0;margin:0}
.updates li{border-left:3px solid ${accent};padding:4px 10px;margin:6px 0;break-inside:avoid}
.updates .who{color:#6b7280;font-size:11px}
.tl-dot{display:inline-block;width:10px;height:10px;border-radius:5px}
.tl{border:1px solid #e3e6ec;border-radius:6px;overflow:hidden}
.tl-head,.tl-row,.tl-grid{display:flex}
.tl-head{background:#f3f5f9;border-bottom:1px solid #e3e6ec;height:24px}
.tl-head .tl-track,.tl-row .tl-track{height:100%}
.tl-name{width:24%;flex:none;padding:0 8px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.tl-track{position:relative;flex:1}
.tl-tick{position:absolute;top:0;bottom:0;border-left:1px solid #e3e6ec}
.tl-tick span{position:absolute;left:4px;top:5px;font-size:10px;color:#4b5563;white-space:nowrap}
.tl-body{position:relative}
.tl-grid{position:absolute;inset:0}
.tl-today{position:absolute;top:0;bottom:0;border-left:2px dashed #c0392b}
.tl-group{position:relative;font-weight:700;padding:6px 8px 2px;display:flex;align-items:center;gap:6px}
.tl-row{position:relative;height:22px}
.tl-row .tl-name{line-height:22px}
.tl-bar{position:absolute;top:5px;height:12px;border-radius:3px;background:${accent}55;overflow:hidden}
.tl-bar .bar{height:100%;background:transparent;border-radius:0;min-width:0}
.tl-bar .bar span{background:${accent}}
.tl-bar.critical{outline:1.5px solid #c0392b}
.tl-diamond{position:absolute;top:5px;width:11px;height:11px;margin-left:-5.5px;background:${accent};transform:rotate(45deg)}
.tl-diamond.late{background:#c0392b}
.tl-label{position:absolute;top:4px;margin-left:6px;font-size:10px;color:#4b5563;white-space:nowrap}
.tl-label.before{margin-left:0;margin-right:6px}
footer.end{margin-top:30px;padding-top:8px;border-top:1px solid #e3e6ec;color:#6b7280;font-size:11px;text-align:center}`;
}
