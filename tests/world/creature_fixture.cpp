/*
 * Builds, in memory, the models and creature rows that the tests feed to the creature code. A list
 * of wanted animations becomes a model whose table leads from an animation number to a place in
 * the animation list, with -1 where nothing was asked for. Callers may extend or alter the generic
 * list before they turn it into a model.
 */
#include "creature_fixture.h"

namespace duskward::worldtest {

Model creatureModel(const std::vector<CreatureAnimation>& animations)
{
    Model model;
    model.bones.resize(1);
    for (const CreatureAnimation& wanted : animations) {
        const auto row = static_cast<std::size_t>(wanted.number / 10);
        // A row holds ten numbers: 16 goes to row 1, column 6, and the rows added start at -1.
        if (model.animationTable.size() <= row) {
            std::array<std::int16_t, 10> empty{};
            empty.fill(-1);
            model.animationTable.resize(row + 1, empty);
        }
        Animation animation;
        animation.length = wanted.length;
        animation.flags = wanted.flags;
        animation.moveSpeed = wanted.moveSpeed;
        animation.rate = 4096;
        animation.events = wanted.events;
        // The list's size before the push is the new animation's index, so this must come first.
        model.animationTable[row][static_cast<std::size_t>(wanted.number % 10)] =
            static_cast<std::int16_t>(model.animations.size());
        model.animations.push_back(animation);
    }
    return model;
}

std::vector<CreatureAnimation> genericAnimations()
{
    constexpr std::uint32_t kWalk = kAnimationFlagLoop | kAnimationFlagMoveSpeed;
    std::vector<CreatureAnimation> animations = {
        {1, 100, kAnimationFlagLoop, 0.0f, {}},
        {2, 100, kWalk, kCreatureWalkSpeed, {}},
        {3, 100, kWalk, kCreatureWalkSpeed, {}},
    };
    for (const std::int32_t once : {4, 6, 8, 10, 11, 16, 17, 18, 19, 20})
        animations.push_back({once, 100, 0, 0.0f, {}});
    return animations;
}

LevelActor creatureAt(std::int32_t kind, const std::array<float, 3>& place, float heading)
{
    LevelActor actor;
    actor.kind = kind;
    actor.mode = 1;
    actor.active = true;
    actor.position = place;
    actor.heading = heading;
    actor.anim.position = place;
    actor.anim.heading = heading;
    return actor;
}

} // namespace duskward::worldtest
