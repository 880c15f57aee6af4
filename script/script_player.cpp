#include "script/script_player.h"

namespace duskward {

void ScriptPlayer::answerQuestion(std::int32_t choice)
{
    if (question.active)
        question.answer = choice;
}

} // namespace duskward
