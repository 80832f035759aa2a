var History = (function () {
  'use strict';

  // Steps kept for undo. A game has at most 20 rounds of some 20 steps
  // each (8 answers, strikes, the turn, the award, corrections, the next
  // round), and a step is a few hundred bytes in storage.
  var MAX_STEPS = 500;

  function copy(s) {
    return JSON.parse(JSON.stringify(s));
  }

  // Stacks of whole states: `past` ends with the state before the last
  // step, `future` with the state the last undo left.
  function make(past, future) {
    return {
      past: Array.isArray(past) ? past.slice(-MAX_STEPS) : [],
      future: Array.isArray(future) ? future.slice(-MAX_STEPS) : []
    };
  }

  // A step from `before`: it can be undone, and what was undone before it
  // can no longer be done again.
  function step(h, before) {
    h.past.push(copy(before));
    if (h.past.length > MAX_STEPS) h.past.splice(0, h.past.length - MAX_STEPS);
    h.future = [];
  }

  // The state to go back to from `now`, or null at the start of the game.
  function undo(h, now) {
    if (!h.past.length) return null;
    h.future.push(copy(now));
    return h.past.pop();
  }

  function redo(h, now) {
    if (!h.future.length) return null;
    h.past.push(copy(now));
    return h.future.pop();
  }

  return {
    MAX_STEPS: MAX_STEPS,
    make: make,
    step: step,
    undo: undo,
    redo: redo
  };
})();
