'use strict';
// What the game page's look tests measure on a screen as it stands.

// What does not fit, on the screen as it stands.
function misfits(page, projector) {
  return page.evaluate((mustFit) => {
    const out = [];
    const doc = document.scrollingElement;
    if (doc.scrollWidth > window.innerWidth + 1) out.push(`page ${doc.scrollWidth} wide`);
    const screen = document.getElementById('screen');
    if (screen.scrollWidth > screen.clientWidth + 1) out.push('screen runs off to the side');
    for (const el of document.querySelectorAll('.slot.open .at, .chip .tn, .q, .intro h2, .award, .steal, .rank li')) {
      // Answers stand in boxes of a fixed height; the rest grows downwards.
      // (Letters may reach a little past their lines; a hidden line is more.)
      const half = parseFloat(getComputedStyle(el).lineHeight) / 2;
      const tall = el.classList.contains('at') && el.scrollHeight > el.clientHeight + half;
      const cut = tall || el.scrollWidth > el.clientWidth + 2;
      // Team names on the chips may be cut with an ellipsis; answers never.
      if (cut && !el.classList.contains('tn')) out.push(`cut: ${el.className} "${el.textContent.slice(0, 30)}"`);
    }
    if (mustFit) {
      const bottom = window.innerHeight;
      for (const sel of ['.brd', '.under', '.intro .brow', '.win-wrap .brow']) {
        const el = document.querySelector(sel);
        if (el && el.getBoundingClientRect().bottom > bottom + 1) {
          out.push(`${sel} ends at ${Math.round(el.getBoundingClientRect().bottom)} of ${bottom}`);
        }
      }
    }
    return out;
  }, projector);
}

module.exports = { misfits };
