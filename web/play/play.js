var Play = (function () {
  'use strict';
  return {};
})();
