// Draws the report from the data the program put in the page: the run's summary, the board's
// point positions and the games kept for the viewer. Every text from the data goes in as
// text, never as markup.
//
// The other parts only declare; this last one fills the page.

showSummary();
showKeptNote();
wireFilters();
fillFilters();
wireControls();
applyFilters();
if (data.live) {
  drawHistory();
  startLive();
}
