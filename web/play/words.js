var Words = (function () {
  'use strict';

  // Texts that carry a team's name. A name may be anything a class chose
  // ("הנשרים", "קבוצה א", "דני ורותי"), of any gender and number and with or
  // without the article, so no prefix is joined to it and no verb agrees with
  // it: the name stands after a colon.

  function points(n) {
    return n === 1 ? 'נקודה אחת' : n + ' נקודות';
  }

  function give(team) {
    return '💰 הקופה לקבוצה: ' + team;
  }

  function stealTwo(team) {
    return 'הגניבה בידי הקבוצה: ' + team + '. מתייעצים ונותנים תשובה אחת.';
  }

  function stolen(team) {
    return '✔ גניבה מוצלחת: ' + team;
  }

  function stealFailed(team) {
    return '✘ הגניבה נכשלה, הקופה לקבוצה: ' + team;
  }

  function won(n, team) {
    return '🎉 ' + points(n) + ' לקבוצה: ' + team;
  }

  function winner(team) {
    return 'הקבוצה המנצחת: ' + team;
  }

  return {
    EMPTY_BANK: 'הקופה ריקה, ובסבב הזה אף קבוצה לא מקבלת נקודות.',
    points: points,
    give: give,
    stealTwo: stealTwo,
    stolen: stolen,
    stealFailed: stealFailed,
    won: won,
    winner: winner
  };
})();
