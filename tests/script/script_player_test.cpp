#include "script/script_player.h"

#include <gtest/gtest.h>

namespace duskward {
namespace {

TEST(ScriptPlayer, AnAnswerIsTakenOnlyWhileAQuestionIsActive)
{
    ScriptPlayer scripts;
    scripts.answerQuestion(2);
    EXPECT_EQ(scripts.question.answer, -1);
    EXPECT_FALSE(scripts.question.waiting());

    scripts.question.active = true;
    EXPECT_TRUE(scripts.question.waiting());
    scripts.answerQuestion(2);
    EXPECT_EQ(scripts.question.answer, 2);
    EXPECT_FALSE(scripts.question.waiting());

    // Until the script reads it, a later answer replaces it.
    scripts.answerQuestion(0);
    EXPECT_EQ(scripts.question.answer, 0);
}

} // namespace
} // namespace duskward
