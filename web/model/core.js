var Core = (function () {
  'use strict';
  return {};
})();
