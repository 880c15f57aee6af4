/*
 * Hosts a fixed set of script contexts that share one memory block and one native table, and keeps
 * the state that scripts exchange with the world and the screens. Attaching a level gives every
 * context a clean start; entries and code positions then claim the first idle context, and the
 * frame update counts timers before it runs the active ones. Natives leave requests in the public
 * fields. The world empties these through the take operations, while pictures and questions are
 * polled: the same call is repeated until a screen has delivered the outcome.
 */
#include "script/script_player.h"

#include "data/level_file.h"
#include "script/level_natives.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace duskward {

namespace {

// At namespace scope because `levelText` returns a reference, which must stay valid after the
// call.
const std::string kNoText;

// The heard bits of the radio messages: the progress's second 16 flag bytes.
constexpr std::size_t heardByte(std::int32_t message)
{
    // Message 19 lies in byte 19 / 8 = 2 under mask 1 << (19 & 7) = 8. Check `hasHeardBit` first:
    // a negative number would turn into a huge index here.
    return static_cast<std::size_t>(message) / 8;
}

constexpr std::uint8_t heardMask(std::int32_t message)
{
    return static_cast<std::uint8_t>(1u << (static_cast<std::uint32_t>(message) & 7u));
}

constexpr bool hasHeardBit(std::int32_t message)
{
    return message >= 0 && message < kHeardRadioMessageCount;
}

// These tie the limits to the array sizes, so the range checks in `hasHeardBit` and `levelByte`
// also bound the array accesses.
static_assert(kHeardRadioMessageCount / 8 == std::tuple_size_v<decltype(ProgressState::done)>);
static_assert(kProgressLevelLimit == std::tuple_size_v<decltype(ProgressState::levels)>);

// Splits at every '@'; an empty piece is a choice, and a text without '@' is one choice.
std::vector<std::string> splitChoices(const std::string& text)
{
    std::vector<std::string> choices;
    std::size_t start = 0;
    for (;;) {
        // "Yes@" finds the mark at 3, stores "Yes" and goes on from 4, the end of the text.
        // Searching and cutting there are still valid and yield the final empty choice.
        const std::size_t at = text.find('@', start);
        if (at == std::string::npos) {
            choices.push_back(text.substr(start));
            return choices;
        }
        choices.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

ScriptPlayer::ScriptPlayer() : natives(levelNativeSlots())
{
    replaceContexts();
}

ScriptPlayer::~ScriptPlayer() = default;

// Every new context views the player's own `sharedMemory`, so values stored there survive the
// replacement. Don't call this from a native: it would destroy the context whose run is still in
// progress.
void ScriptPlayer::replaceContexts()
{
    for (auto& context : contexts_)
        context = std::make_unique<ScriptContext>(kLevelScriptStackSize, sharedMemory);
}

void ScriptPlayer::attachLevel(LevelData* level, std::int32_t number)
{
    // The old contexts go first: they may point into the bytes of the level that went before.
    replaceContexts();
    level_ = level;
    levelNumber = number;
    question.answer = -1;
    cameraRequest = -1;
    levelRequest = -1;
    heroPlacement = -1;
    for (std::size_t i = 0; i < kLevelTimerCount; ++i)
        progress.timers[i].millisecondsLeft = -1;
    movie.active = false;
    movie.done = false;
    picture.active = false;
    picture.done = false;
    message.pending = false;
    question.active = false;
}

void ScriptPlayer::update(float elapsedMs)
{
    // A negative, infinite or not-a-number step counts as none.
    const float step = std::isfinite(elapsedMs) && elapsedMs > 0.0f ? elapsedMs : 0.0f;
    // With steps of 16.7 ms the first update counts 16 and carries 0.7; the second reaches 17.4,
    // counts 17 and carries 0.4. Timers therefore don't drift at fractional frame times.
    timerCarryMs_ += step;
    const double whole = std::floor(timerCarryMs_);
    timerCarryMs_ -= whole;
    // Capped before the cast, since converting a double beyond the integer's range is undefined.
    const std::int64_t wholeMs =
        whole >= static_cast<double>(std::numeric_limits<std::int32_t>::max())
            ? std::int64_t{std::numeric_limits<std::int32_t>::max()}
            : static_cast<std::int64_t>(whole);

    for (ScriptTimer& timer : progress.timers) {
        if (timer.millisecondsLeft < 0)
            continue;
        const std::int64_t left = std::int64_t{timer.millisecondsLeft} - wholeMs;
        timer.millisecondsLeft = static_cast<std::int32_t>(
            std::max<std::int64_t>(left, std::numeric_limits<std::int32_t>::min()));
        // A timer fires on passing below zero, not on reaching it: 5 ms minus 5 leaves 0, and the
        // next whole millisecond starts the entry. The negative remainder then marks it as off, so
        // it fires once.
        if (left < 0)
            startEntry(timer.entryId);
    }

    const NativeTable table{natives.data(), natives.size(), this, &ScriptPlayer::recordMissingNative};
    for (auto& context : contexts_)
        if (context->active())
            context->run(table, step);
}

bool ScriptPlayer::startEntry(std::int32_t id, std::span<const std::int32_t> arguments)
{
    if (level_ == nullptr)
        return false;
    for (const ScriptEntry& entry : level_->scriptEntries) {
        // With duplicate ids the first entry wins. The result of `startBlock` is dropped on
        // purpose: true means that the entry exists, not that it runs.
        if (entry.id == id) {
            startBlock(entry.codePosition, arguments);
            return true;
        }
    }
    return false;
}

bool ScriptPlayer::startAt(std::int64_t position, std::span<const std::int32_t> arguments)
{
    if (level_ == nullptr)
        return false;
    return startBlock(position, arguments);
}

bool ScriptPlayer::startBlock(std::int64_t position, std::span<const std::int32_t> arguments)
{
    if (position <= 0)
        return false;
    for (auto& context : contexts_) {
        // The lowest idle index is taken, which also decides whether a script started by a native
        // still runs in this frame's loop.
        if (!context->active()) {
            // A block that does not start leaves the context idle.
            context->start(level_->payload, static_cast<std::uint64_t>(position), arguments);
            return true;
        }
    }
    return false;
}

std::size_t ScriptPlayer::runningContextCount() const
{
    return static_cast<std::size_t>(
        std::count_if(contexts_.begin(), contexts_.end(), [](const auto& context) { return context->active(); }));
}

void ScriptPlayer::useRadio(bool tryHandler)
{
    if (tryHandler && level_ != nullptr) {
        const auto& entries = level_->scriptEntries;
        const bool hasHandler = std::any_of(entries.begin(), entries.end(),
                                            [](const ScriptEntry& e) { return e.id == kRadioHandlerEntry; });
        if (hasHandler) {
            startEntry(kRadioHandlerEntry);
            return;
        }
    }
    std::int32_t messageNumber = defaultRadioMessage;
    auto& queue = progress.radioQueue;
    if (!queue.empty()) {
        // The queue is sorted by ascending rank, so its back holds the highest one and, among
        // equals, the message queued last. A message counts as heard when it is taken for playing,
        // not when it is queued.
        messageNumber = queue.back().message;
        queue.pop_back();
        markRadioMessageHeard(messageNumber);
    }
    scene = {"radio\\" + std::to_string(messageNumber), -1};
}

bool ScriptPlayer::queueRadioMessage(std::int32_t message, std::int32_t priority)
{
    // Only the low byte counts: message 300 becomes 44, and priority -1 becomes rank 255, the
    // highest.
    const auto number = static_cast<std::uint8_t>(static_cast<std::uint32_t>(message) & 0xFFu);
    const auto rank = static_cast<std::uint8_t>(static_cast<std::uint32_t>(priority) & 0xFFu);
    auto& queue = progress.radioQueue;
    if (radioMessageHeard(number) || queue.size() >= kRadioQueueLimit)
        return false;
    if (std::any_of(queue.begin(), queue.end(), [&](const RadioQueueEntry& e) { return e.message == number; }))
        return false;
    // Inserting before the first higher rank keeps the order that `useRadio` relies on. With ranks
    // 1, 3, 3 queued, a new 2 goes between 1 and 3, and a new 3 goes to the end and plays first.
    const auto at = std::find_if(queue.begin(), queue.end(), [&](const RadioQueueEntry& e) { return e.rank > rank; });
    queue.insert(at, RadioQueueEntry{number, rank});
    return true;
}

bool ScriptPlayer::radioMessageHeard(std::int32_t message) const
{
    return hasHeardBit(message) && (progress.done[heardByte(message)] & heardMask(message)) != 0;
}

void ScriptPlayer::markRadioMessageHeard(std::int32_t message)
{
    if (hasHeardBit(message))
        progress.done[heardByte(message)] |= heardMask(message);
}

std::uint8_t* ScriptPlayer::levelByte(std::int32_t number)
{
    if (number < 0 || number >= kProgressLevelLimit)
        return nullptr;
    return &progress.levels[static_cast<std::size_t>(number)];
}

const std::uint8_t* ScriptPlayer::levelByte(std::int32_t number) const
{
    // The cast only reuses the range check; the other overload modifies nothing, and the result is
    // const again.
    return const_cast<ScriptPlayer*>(this)->levelByte(number);
}

void ScriptPlayer::answerQuestion(std::int32_t choice)
{
    if (question.active)
        question.answer = choice;
}

std::int32_t ScriptPlayer::askQuestion(std::int32_t questionText, std::int32_t choicesText)
{
    if (question.active) {
        // A negative choice passed to `answerQuestion` leaves the question waiting, because any
        // negative answer reads as unanswered.
        if (question.answer < 0)
            return -1;
        const std::int32_t answer = question.answer;
        question.active = false;
        question.answer = -1;
        question.lastAnswer = answer;
        return answer;
    }
    question.text = levelText(questionText);
    question.choices = splitChoices(levelText(choicesText));
    question.active = true;
    question.answer = -1;
    question.lastAnswer = -1;
    return -1;
}

bool ScriptPlayer::showPictureAndWait(const std::string& name, std::int32_t value, std::int32_t flags)
{
    // Tested before the arguments, so a finished request is consumed whatever picture this call
    // names. A full wait is: the first call stores the request, repeated calls return false,
    // `pictureDismissed` sets `done`, and the next call clears it and returns true.
    if (picture.active && picture.done) {
        picture = {};
        return true;
    }
    if (name.empty() && flags == 0) {
        picture = {};
        return false;
    }
    // A picture still being waited for is never replaced; the new name, value and flags are
    // ignored.
    if (picture.active && !picture.noWait)
        return false;
    picture = {name, value, flags, false, true, false};
    return false;
}

void ScriptPlayer::pictureDismissed()
{
    if (!picture.active)
        return;
    if (picture.noWait)
        picture.active = false;
    else
        picture.done = true;
}

void ScriptPlayer::finishPuzzle(std::int32_t result, std::int32_t secondResult)
{
    // `active` stays as it was; only the results and `done` tell the waiting side that the puzzle
    // has ended.
    puzzle.result = result;
    puzzle.secondResult = secondResult;
    puzzle.done = true;
}

void ScriptPlayer::setMusicChannelSong(std::int32_t channel, const std::string& name)
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= channelSequences.size())
        return;
    channelSequences[static_cast<std::size_t>(channel)] = name;
}

void ScriptPlayer::clearMusicChannelSongs()
{
    for (std::string& name : channelSequences)
        name.clear();
}

std::int32_t ScriptPlayer::nextSoundKey()
{
    const std::int32_t key = soundKeyCounter % 16;
    soundKeyCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(soundKeyCounter) + 1u);
    return key;
}

const std::string& ScriptPlayer::levelText(std::int32_t index) const
{
    if (level_ == nullptr || index < 0 || static_cast<std::size_t>(index) >= level_->texts.size())
        return kNoText;
    return level_->texts[static_cast<std::size_t>(index)];
}

std::int32_t ScriptPlayer::takeCameraRequest()
{
    // The exchange empties the request as it reads it, so a second take returns -1 until a new
    // request is made.
    return std::exchange(cameraRequest, -1);
}

std::int32_t ScriptPlayer::takeLevelRequest()
{
    return std::exchange(levelRequest, -1);
}

std::int32_t ScriptPlayer::takeHeroPlacement()
{
    return std::exchange(heroPlacement, -1);
}

SceneRequest ScriptPlayer::takeSceneRequest()
{
    return std::exchange(scene, SceneRequest{});
}

std::vector<WorldCommand> ScriptPlayer::takeWorldCommands()
{
    return std::exchange(worldCommands, {});
}

std::vector<MusicCommand> ScriptPlayer::takeMusicCommands()
{
    return std::exchange(musicCommands, {});
}

std::vector<ItemCount> ScriptPlayer::takeGivenItems()
{
    return std::exchange(givenItems, {});
}

std::vector<SoundCommand> ScriptPlayer::takeSoundCommands()
{
    return std::exchange(soundCommands, {});
}

void ScriptPlayer::recordMissingNative(int number, void* user)
{
    // `user` must be the player itself, which `update` passes as the table's user record.
    auto& missing = fromNativeUser(user).missingNatives;
    if (std::find(missing.begin(), missing.end(), number) == missing.end())
        missing.push_back(number);
}

} // namespace duskward
