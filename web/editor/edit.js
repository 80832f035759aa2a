var Edit = (function () {
  'use strict';
  return {};
})();
