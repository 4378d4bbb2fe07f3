/*
 * Turns the question list into a table, built once on first use, and looks up a question's key and
 * stake in it.
 */
#include "gui/shell/questions.h"

namespace vornalis {

const std::vector<QuestionInfo>& everyQuestion()
{
    static const std::vector<QuestionInfo> questions = {
#define VORNALIS_QUESTION_INFO(name, stake) {Question::name, QStringLiteral(#name), Stake::stake},
        VORNALIS_QUESTIONS(VORNALIS_QUESTION_INFO)
#undef VORNALIS_QUESTION_INFO
    };
    return questions;
}

// Enum and table expand the same list, so a question's value is its index.
QString questionKey(Question question) { return everyQuestion().at(static_cast<std::size_t>(question)).key; }

Stake stakeOf(Question question) { return everyQuestion().at(static_cast<std::size_t>(question)).stake; }

} // namespace vornalis
