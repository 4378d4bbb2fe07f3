// Runs the reference zxcvbn package on every password of a corpus and prints the results as JSON:
//   node reference.js <corpus.json> <folder of the zxcvbn package>
'use strict';
const fs = require('fs');
const zxcvbn = require(process.argv[3]);
const corpus = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const results = corpus.map(({ password, userInputs }) => {
  const result = zxcvbn(password, userInputs || []);
  return {
    guesses_log10: result.guesses_log10,
    score: result.score,
    warning: result.feedback.warning,
    suggestions: result.feedback.suggestions,
  };
});
process.stdout.write(JSON.stringify(results));
