// Runs before the page is drawn, ahead of the page's modules: the first frame, which the page
// draws from its own markup, is then already in the user's theme.
try {
  const theme = localStorage.getItem('velora.theme');
  if (theme) document.documentElement.setAttribute('data-theme', theme);
} catch {
  // storage unavailable: the default theme stands until the modules apply theirs
}
