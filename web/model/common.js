var Common = (function () {
  'use strict';
  return {};
})();
