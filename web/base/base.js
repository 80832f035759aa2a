var TOKEN = "__TOKEN__";
var Base = (function () {
  'use strict';
  return {};
})();
