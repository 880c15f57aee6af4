/*
 * Builds a game folder in which a level script opens a puzzle screen and reacts to its result.
 * `writePuzzleFolder` passes the enter script to the start folder's writer, then adds the screen's
 * file. Script and screen meet in the shared constants: the press entry finishes with
 * `kPuzzleFolderResults`, whose first value the enter script compares against.
 */
#include "kit/puzzle_folder_writer.h"

#include "kit/front_end_writer.h"
#include "kit/model_writer.h"
#include "kit/puzzle_writer.h"
#include "kit/script_assembler.h"
#include "kit/start_folder_writer.h"

namespace kit {
namespace {

constexpr std::uint16_t kPuzzleNative = 113;
constexpr std::uint16_t kVoiceNative = 67;
constexpr std::uint16_t kPressHandlerNative = 1;
constexpr std::uint16_t kFinishNative = 65;
constexpr std::int32_t kRightMask = 1;
// The neutral colour of the puzzle's modulation: bitmaps drawn as they are.
constexpr std::uint32_t kNeutral = 0x808080;

// The argument order is the two values first, then the words that encode the screen's name.
std::vector<std::int32_t> puzzleArguments(const char* name)
{
    std::vector<std::int32_t> arguments{kPuzzleFolderValues[0], kPuzzleFolderValues[1]};
    const std::vector<std::int32_t> text = scriptTextWords(name);
    arguments.insert(arguments.end(), text.begin(), text.end());
    return arguments;
}

} // namespace

std::vector<std::uint8_t> puzzleFolderScreen()
{
    PuzzleWriter w;
    // Records refer to bitmaps, texts and fonts by position, so the order of these additions
    // matters: a bitmap put in before SPRITE would shift the sprite record's index 1 to another
    // picture.
    addBlockFont(w.screen(), "FONT", kPuzzleFontHeight);
    w.screen().text("AB");
    w.screen().bitmap(flatBitmap("SPRITE", kPuzzleSpriteSide, kPuzzleSpriteSide, kPuzzleSpriteSide,
                                 kPuzzleSpriteSide, kPuzzleSpriteColour));
    // The font's bitmap is the screen's first, the sprite's its second.
    w.sprite({kPuzzleSpriteAt[0], kPuzzleSpriteAt[1], kNeutral, 1, 1, 0});
    w.text({0, kPuzzleTextAt[0], kPuzzleTextAt[1], kNeutral, 0, 0});
    w.quad({kPuzzleQuadX, kPuzzleQuadY, kPuzzleQuadColours, 0, 1});
    w.placement({kPuzzleCubeAt, {0, 0, 0}, 0});
    w.light({{0, 0, 0}, 0xFFFFFF, 0, 0});
    w.camera({{0, 0, 0}, {0, 0, 0}, kPuzzleCameraLens});
    w.entry(0, [](ScriptAssembler& a) {
        callNative(a, kVoiceNative, {kPuzzleFolderVoice});
        callNative(a, kPuzzleFolderMissingNative, {});
        callNative(a, kPressHandlerNative, {static_cast<std::int32_t>(kPuzzleFolderPressEntry), kRightMask});
        a.op(ScriptOpcode::End);
    });
    w.entry(kPuzzleFolderPressEntry, [](ScriptAssembler& a) {
        callNative(a, kFinishNative, {kPuzzleFolderResults[0], kPuzzleFolderResults[1]});
        a.op(ScriptOpcode::End);
    });
    // The cube is the only model in the file, the one that the placement above names with index 0.
    return w.file({cubeObject(kPuzzleCubeSide, kPuzzleCubeColour)});
}

std::vector<std::uint8_t> puzzleFolderEnterScript()
{
    return scriptCode([](ScriptAssembler& a) {
        callNative(a, kPuzzleNative, puzzleArguments(kPuzzleFolderScreen), true);
        // Any first result other than 9 jumps to the end, so the missing screen is requested only
        // after the first puzzle finished as expected. The Drop lies before the label and is
        // skipped by that jump too.
        a.pushInt(kPuzzleFolderResults[0]).op(ScriptOpcode::Equal).opTo(ScriptOpcode::JumpIfFalse, "end");
        callNative(a, kPuzzleNative, puzzleArguments(kPuzzleFolderMissing), true);
        a.op(ScriptOpcode::Drop, 4);
        a.label("end").op(ScriptOpcode::End);
    });
}

void writePuzzleFolder(const TempFolder& folder, const std::string& gameFolder)
{
    StartLevelScripts scripts;
    scripts.enterScript = puzzleFolderEnterScript();
    writeStartFolder(folder, gameFolder, scripts);
    // An empty game folder must not leave a leading slash: "" gives "puzzle/test", "game" gives
    // "game/puzzle/test".
    folder.write((gameFolder.empty() ? std::string{} : gameFolder + "/") + "puzzle/test", puzzleFolderScreen());
}

} // namespace kit
