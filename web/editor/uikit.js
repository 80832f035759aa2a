var UIKit = (function () {
  'use strict';
  return {};
})();
