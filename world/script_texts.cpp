// The level scripts' texts on screen and the full-screen picture a script shows.
//
// Once per world frame (and from the picture screen while a text is up over its picture) the
// caption, the message box or question and the item-taken text are laid out into one quad list,
// kept in `scriptTexts` so that a steady frame allocates nothing, and handed to the renderer. The
// box keeps its typewriter and scroll position while its text stays the same; any other text
// starts it over. `advanceScriptText` (Use or Confirm) first reveals, then scrolls, then closes.
#include "world/viewer.h"

#include "data/picture.h"
#include "screens/script_picture.h"
#include "screens/script_texts.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace duskward {

namespace {

constexpr std::int32_t kModeTwoMessage = 2; // a message drawn as a caption

} // namespace

void Viewer::drawScriptTexts()
{
    ScriptTextDisplay& display = scriptTexts;
    std::vector<OverlayQuad>& quads = display.quads;
    quads.clear();
    const std::uint64_t now = clock();

    const std::uint64_t steps = takeTypewriterSteps(display.typeTime, takeElapsedMs(display.typewriterClock, now));
    // The quick-save text leaves before the box's text is chosen, so its last frame shows no box.
    expireQuickSaveMessage(now);

    const bool questionUp = scripts.question.waiting();
    const bool messageUp = scripts.message.pending;
    const std::string* text = questionUp ? &scripts.question.text
                              : messageUp ? &scripts.message.text
                              : !itemTakenText.empty() ? &itemTakenText
                                                       : nullptr;
    const std::span<const std::string> choices =
        questionUp ? std::span<const std::string>(scripts.question.choices) : std::span<const std::string>();

    const std::string& caption = scripts.caption;
    if (caption != display.lastCaption) {
        display.lastCaption = caption;
        display.captionCharacters = 0;
    }
    display.captionCharacters = std::min<std::uint64_t>(caption.size(), display.captionCharacters + steps);
    if (frontEndLoaded && !caption.empty())
        buildCaptionQuads(quads, menu, caption, display.captionCharacters);

    if (text && frontEndLoaded) {
        ScriptMessageBox& box = display.messageBox;
        if (*text != display.lastMessage) {
            display.lastMessage = *text;
            resetMessageBox(box, *text, choices);
        }
        box.selectedChoice = choiceIndex;
        box.shownCharacters = std::min<std::uint64_t>(text->size(), box.shownCharacters + steps);
        // The counter only blinks the more-sign; it may wrap.
        box.blinkCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(box.blinkCounter) +
                                                     static_cast<std::uint32_t>(steps));
        if (!questionUp && messageUp && scripts.message.mode == kModeTwoMessage)
            buildCaptionQuads(quads, menu, *text, box.shownCharacters);
        else
            buildMessageBoxQuads(quads, menu, box);
    } else if (text && !fontAtlas.pixels.empty()) {
        buildPlainMessageQuads(quads, fontAtlas, plainTextLines(display.plainLines, *text), questionUp, choices,
                               choiceIndex);
    }

    // The HUD comes after the texts, with the time since its previous frame.
    drawHud(quads, static_cast<std::int32_t>(takeElapsedMs(display.hudClock, now)));
    setOverlayQuads(quads);
}

bool Viewer::advanceScriptText()
{
    const bool questionUp = scripts.question.waiting();
    if (!questionUp && !scripts.message.pending && itemTakenText.empty())
        return false;
    ScriptTextDisplay& display = scriptTexts;
    const std::string& text = questionUp ? scripts.question.text
                              : scripts.message.pending ? scripts.message.text
                                                        : itemTakenText;
    if (frontEndLoaded && text == display.lastMessage) {
        ScriptMessageBox& box = display.messageBox;
        if (box.shownCharacters < text.size()) {
            box.shownCharacters = text.size();
            return true;
        }
        if (!isModeTwoMessageShowing() && std::int64_t{box.firstLine} + 2 < countWrappedLines(menu, text)) {
            ++box.firstLine;
            return true;
        }
    }
    if (questionUp)
        scripts.answerQuestion(choiceIndex);
    else if (scripts.message.pending)
        scripts.message.pending = false;
    else
        itemTakenText.clear();
    display.lastMessage.clear();
    return true;
}

bool Viewer::showPicture(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands)
{
    const PictureRequest& request = scripts.picture;
    ShownPicture& shown = pictureRequest;
    if (!request.active || request.done) {
        if (!shown.name.empty()) {
            shown.name.clear();
            enterCameraView();
        }
        return false;
    }

    const std::uint64_t now = clock();
    if (shown.name.empty() || request.name != shown.name) {
        RgbaImage picture;
        if (!readVrmImage(dataFolder, request.name, picture)) {
            // The script goes on as if the player had dismissed it.
            scripts.pictureDismissed();
            return false;
        }
        // The picture replaces the game view: the last world frame's models, sprites, effects,
        // shadows, bands and fade go with it (the world hands them again when it steps).
        clearOverlayLayers();
        setPicturePair(picture.width, picture.height, picture.pixels, picture.pixels);
        setOverlayQuads({});
        shown.name = request.name;
        shown.shownTime = now;
        shown.armed = false;
        shown.textSeen = false;
        inputEdges.useLatch = true;
    }

    const std::uint32_t held = readHeldInputMask();
    if (!request.noWait) {
        const PictureDecision decision = decideWaitingPicture(shown.armed, held, static_cast<std::uint32_t>(request.flags),
                                                              request.value, shown.shownTime, now);
        shown.armed = decision.armed;
        if (decision.dismissed)
            scripts.pictureDismissed();
        return true;
    }

    const auto textUp = [this] { return scripts.message.pending || scripts.question.waiting(); };
    if (textUp()) {
        shown.textSeen = true;
        for (const std::int32_t key : keys) {
            if (isKeyBoundToAction(keyBindings, KeyAction::Use, key)) {
                advanceScriptText();
            } else if (scripts.question.waiting()) {
                const bool left = isKeyBoundToAction(keyBindings, KeyAction::Left, key);
                const bool right = isKeyBoundToAction(keyBindings, KeyAction::Right, key);
                if (left || right)
                    choiceIndex = moveChoice(choiceIndex, right, scripts.question.choices.size());
            }
        }
        for (const std::int32_t command : commands) {
            if (command == InputCommand::Confirm)
                advanceScriptText();
        }
        if (textUp()) {
            drawScriptTexts();
            return true;
        }
    }
    setOverlayQuads({});
    const PictureDecision decision = decideNoWaitPicture(shown.armed, shown.textSeen, held);
    shown.armed = decision.armed;
    if (decision.dismissed)
        scripts.pictureDismissed();
    return true;
}

} // namespace duskward
