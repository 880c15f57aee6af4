// Saving the running game, the quick-save key, loading a save back, and the slot lists of the
// inventory's save dialog and the front end's load menu. The file itself is save_game.cpp's.
//
// A save holds the hero (index, place, heading, hand and weapon, flashlight), the level and
// camera, the whole progress with the level's objects and creatures stored into it just before,
// the level scripts' shared memory and what the music plays. Loading rebuilds the game from it as
// a level change would, then lays the saved state over the freshly read level: the progress
// replaces the running one, the level's objects and creatures take their stored states, and the
// music channels start their sequences again.
//
// Loading checks everything it can refuse (the file, the hero, the level) before it touches the
// running game, so a refused save leaves the game as it was.
#include "world/save_game.h"
#include "world/viewer.h"

#include "audio/mixer.h"
#include "data/game_texts.h"
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

namespace duskward {
namespace {

// Within this time of a quick save the key does nothing.
constexpr std::uint64_t kQuickSaveGuardMs = 6000;
// The quick-save message stays this long.
constexpr std::uint64_t kQuickSaveMessageMs = 5000;
// The quick-save texts, by what the save left.
constexpr std::size_t kOneItemLeftText = 0;
constexpr std::size_t kNoItemLeftText = 1;
constexpr std::size_t kItemsLeftText = 2; // "%i" stands for the count left
constexpr std::size_t kNoSaveItemText = 3;
// Menu texts of the game.
constexpr int kQuickSaveLabelText = 42; // "[Quicksave]"
constexpr int kNoSavesCaption = 39;     // "No savegames were found"
constexpr int kChooseSaveCaption = 41;  // "Select a savegame"
// Texts of the inventory screen file.
constexpr std::int32_t kFirstLevelNameText = 68; // level n is named by text 68 + n
constexpr std::int32_t kSaveDialogTitleText = 59;
constexpr std::int32_t kFreeSlotText = 44;
constexpr std::int32_t kSaveDialogFirstText = 25;
constexpr std::int32_t kSaveDialogSecondText = 26;
// The inventory screen's sound of the save dialog.
constexpr std::int32_t kSaveDialogSound = InventorySound::Success;
constexpr std::size_t kFreeSlotsOffered = 4;
// The game loads a few dozen songs; a save that names more than this is not believed beyond them.
constexpr std::size_t kMostRestoredSongs = 256;
// A saved place or heading beyond this is not believed: the hero starts at the level's entry.
constexpr float kFarthestPlace = 1.0e6f;

bool believable(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kFarthestPlace;
}

void logRefusal(const Viewer& viewer, const SaveSlot& slot)
{
    if (!slot.used && !slot.missing)
        viewer.logLine("save " + slot.name + " refused: " + slot.refusal);
}

} // namespace

std::string Viewer::levelName(std::int32_t levelNumber) const
{
    const std::int64_t index = std::int64_t{levelNumber} + kFirstLevelNameText;
    if (inventoryScreen.loaded && levelNumber >= 0 &&
        index < static_cast<std::int64_t>(inventoryScreen.screen.texts.size()))
        return inventoryScreen.screen.texts[static_cast<std::size_t>(index)];
    return "Level " + std::to_string(levelNumber);
}

bool Viewer::saveGame(const std::string& name)
{
    if (heroIndex >= heroes.size() || !heroPlaced) {
        logLine("save " + name + " not written: no hero is placed");
        return false;
    }
    const Hero& hero = heroes[heroIndex];
    SaveGame save;
    if (name == kQuickSaveName)
        save.label = GameTexts::menuText(dataFolder, kQuickSaveLabelText);
    else
        save.label = std::string(heroIndex == 1 ? "Mireva" : "Harrowell") + " " + levelName(currentLevelNumber());
    save.hero = static_cast<std::int32_t>(heroIndex);
    save.level = currentLevelNumber();
    save.camera = currentCameraNumber();
    save.place = heroState.position;
    save.heading = heroState.heading;
    save.flashlight = flashlightOn;
    save.hands = {static_cast<std::int32_t>(hero.currentHand), static_cast<std::int32_t>(hero.currentVariant)};

    storeObjects();
    storeActors();
    save.progress = scripts.progress;
    save.scriptVariables.assign(scripts.sharedMemory.begin(), scripts.sharedMemory.end());
    for (const std::string& file : musicFiles) {
        if (isSaveToken(file))
            save.musicFiles.push_back(file);
        else
            logLine("save " + name + ": a song file whose name holds spaces or control characters is left out");
    }
    for (const MusicChannelState& channel : musicChannels) {
        if (channel.sequence.empty())
            continue;
        if (isSaveToken(channel.sequence))
            save.musicChannels.push_back(channel);
        else
            logLine("save " + name + ": music channel " + std::to_string(channel.channel) +
                    " is left out, its sequence name holds spaces or control characters");
    }
    if (!writeSaveGame(name, save)) {
        logLine("save " + name + " not written: the file could not be replaced in UserData");
        return false;
    }
    logLine("game saved as " + name);
    return true;
}

void Viewer::quickSave(std::uint64_t now)
{
    QuickSaveMessage& last = quickSaveMessage;
    if (last.shown && now >= last.timeMs && now - last.timeMs <= kQuickSaveGuardMs)
        return;
    last.shown = true;
    last.timeMs = now;

    Inventory& inventory = scripts.progress.inventory;
    const std::int32_t carried = inventory.itemCount(kSaveItem);
    std::size_t textIndex = kNoSaveItemText;
    // A count below 0 counts as no save item.
    if (carried > 0) {
        const std::vector<ItemCount> before = inventory.items;
        if (carried == 1)
            inventory.removeItem(kSaveItem);
        else
            inventory.setItemCount(kSaveItem, carried - 1);
        if (!saveGame(kQuickSaveName)) {
            // Nothing was saved: the item goes back where it was, and no text claims a save.
            inventory.items = before;
            return;
        }
        textIndex = carried == 1 ? kNoItemLeftText : carried == 2 ? kOneItemLeftText : kItemsLeftText;
    }

    std::string message = textIndex < quickSaveTexts.size() ? quickSaveTexts[textIndex] : std::string();
    if (textIndex == kItemsLeftText && message.size() > 1) {
        // The count is put in as plain text: the game's own wording is never a format.
        if (const std::size_t at = message.find("%i"); at != std::string::npos)
            message.replace(at, 2, std::to_string(carried - 1));
    }
    last.text = message;
    if (!message.empty()) {
        scripts.message.text = std::move(message);
        scripts.message.pending = true;
    }
}

void Viewer::expireQuickSaveMessage(std::uint64_t now)
{
    QuickSaveMessage& last = quickSaveMessage;
    if (last.text.empty() || now < last.timeMs || now - last.timeMs <= kQuickSaveMessageMs)
        return;
    if (scripts.message.text == last.text) {
        scripts.message.text.clear();
        scripts.message.pending = false;
    }
    last.text.clear();
}

bool Viewer::loadGame(const std::string& name)
{
    SaveGame save;
    std::string reason;
    if (!readSaveGame(name, save, &reason)) {
        logLine("save " + name + " refused: " + reason);
        return false;
    }
    if (save.hero < 0 || static_cast<std::size_t>(save.hero) >= heroes.size()) {
        logLine("save " + name + " refused: the game has no hero " + std::to_string(save.hero));
        return false;
    }
    const auto levelFound = std::find(levelNumbers.begin(), levelNumbers.end(), save.level);
    if (levelFound == levelNumbers.end()) {
        logLine("save " + name + " refused: the game has no level " + std::to_string(save.level));
        return false;
    }
    clearScreenForLoading();

    heroIndex = static_cast<std::size_t>(save.hero);
    Hero& hero = heroes[heroIndex];
    if (save.hands[0] >= 0 && static_cast<std::size_t>(save.hands[0]) < hero.handVariants.size())
        hero.currentHand = static_cast<std::uint64_t>(save.hands[0]);
    if (save.hands[1] >= 0 && static_cast<std::size_t>(save.hands[1]) < hero.modelVariants.size())
        hero.currentVariant = static_cast<std::uint64_t>(save.hands[1]);
    levelIndex = static_cast<std::size_t>(levelFound - levelNumbers.begin());
    startEntryId = -1;
    heroState = AnimationState{};
    flashlightOn = save.flashlight;
    itemTakenText.clear();

    music.stopAll();
    stopAllSounds();
    pauseAllSounds(false);
    resetHeroControl();
    resetFades();
    scripts.clearMusicChannelSongs();
    stepLevel(0);
    // Reading the level also hands the script player this hero's weapon rows.
    reloadLevel();
    scripts.defaultRadioMessage = heroIndex == 1 ? kSecondHeroRadioMessage : kFirstHeroRadioMessage;

    scripts.progress = std::move(save.progress);
    Inventory& inventory = scripts.progress.inventory;
    // A save of an earlier kind kept no clips: the carried weapons come loaded.
    if (!save.clipsRead)
        for (const WeaponTableRow& row : hero.weaponRows)
            if (inventory.hasItem(row.weaponItem))
                inventory.clip(row.number) = row.clipRounds;
    restoreObjects();
    restoreActors();
    if (save.scriptVariables.size() == scripts.sharedMemory.size())
        std::copy(save.scriptVariables.begin(), save.scriptVariables.end(), scripts.sharedMemory.begin());

    const bool placeBelieved = believable(save.place[0]) && believable(save.place[1]) &&
                               believable(save.place[2]) && believable(save.heading);
    std::int32_t camera = save.camera;
    heroPlaced = false;
    triggerProbe.valid = false;
    if (placeBelieved) {
        placeHero(save.place, save.heading);
    } else {
        logLine("save " + name + ": the hero's place is not believable, the hero starts at the level's entry");
        if (const EntryPoint* entry = levelLoaded ? level.pickStart(startEntryId) : nullptr)
            camera = entry->camera;
    }
    const auto cameraFound = std::find(cameraNumbers.begin(), cameraNumbers.end(), camera);
    cameraIndex = cameraFound != cameraNumbers.end() ? static_cast<std::size_t>(cameraFound - cameraNumbers.begin()) : 0;
    enterCameraView();
    if (!placeBelieved)
        placeHeroAtStart();
    uploadModelTextures();

    musicFiles.clear();
    musicChannels.clear();
    std::set<std::string_view> songsSeen;
    for (const std::string& file : save.musicFiles) {
        if (!songsSeen.insert(file).second)
            continue;
        if (musicFiles.size() == kMostRestoredSongs) {
            logLine("save " + name + ": more than " + std::to_string(kMostRestoredSongs) +
                    " song files, the others are not loaded");
            break;
        }
        SongFileError error = SongFileError::None;
        if (!music.loadSong(dataFolder, file, &error))
            logLine("music file " + file + " not loaded: " + songFileErrorText(error));
        musicFiles.push_back(file);
    }
    for (const MusicChannelState& channel : save.musicChannels) {
        // A channel the player does not have (-1 from a line that lacked it) is not restored.
        if (channel.channel < 0 || channel.channel >= kMusicPlayerChannels)
            continue;
        music.playSequence(channel.channel, channel.sequence, channel.left, channel.right, channel.section,
                           channel.times);
        scripts.setMusicChannelSong(channel.channel, channel.sequence);
        musicChannelState(channel.channel) = channel;
    }

    if (levelLoaded)
        scripts.startAt(level.enterScript);
    if (std::uint8_t* byte = scripts.levelByte(save.level))
        *byte |= kLevelVisited;
    updateWindowTitle();
    // The loading picture goes with the load: the game view draws no overlay of its own yet to
    // take its place.
    setOverlayQuads({});
    logLine("save " + name + " loaded");
    return true;
}

void Viewer::openSaveScreen()
{
    InventoryDialog& dialog = inventoryScreen.dialog;
    dialog = InventoryDialog{};
    dialog.title = inventoryScreen.text(kSaveDialogTitleText);
    const SaveSlots slots = readSaveSlots();
    std::vector<std::int32_t> freeSlots;
    for (std::int32_t n = 0; n < kSaveSlotCount; ++n) {
        const SaveSlot& slot = slots.numbered[static_cast<std::size_t>(n)];
        logRefusal(*this, slot);
        if (slot.used) {
            dialog.lines.push_back(slot.label);
            dialog.slotNumbers.push_back(n);
        } else if (slot.missing) {
            // Only a slot without a file is free: a damaged or newer save is never offered to be
            // overwritten.
            freeSlots.push_back(n);
        }
    }
    dialog.usedCount = static_cast<std::int32_t>(dialog.lines.size());
    for (std::size_t i = 0; i < std::min(freeSlots.size(), kFreeSlotsOffered); ++i) {
        dialog.lines.push_back(inventoryScreen.text(kFreeSlotText));
        dialog.slotNumbers.push_back(freeSlots[i]);
    }
    dialog.texts = {inventoryScreen.text(kSaveDialogFirstText), inventoryScreen.text(kSaveDialogSecondText)};
    playInventorySound(kSaveDialogSound);
    setInventoryMode(InventoryMode::Dialog);
}

void Viewer::openLoadScreen()
{
    menu.saveLabels.clear();
    menu.saveNames.clear();
    const SaveSlots slots = readSaveSlots();
    logRefusal(*this, slots.quick);
    if (slots.quick.used) {
        menu.saveLabels.push_back(GameTexts::menuText(dataFolder, kQuickSaveLabelText));
        menu.saveNames.push_back(slots.quick.name);
    }
    for (const SaveSlot& slot : slots.numbered) {
        logRefusal(*this, slot);
        if (!slot.used)
            continue;
        menu.saveLabels.push_back(slot.label.empty() ? slot.name : slot.label);
        menu.saveNames.push_back(slot.name);
    }
    menu.loadCaption = GameTexts::menuText(dataFolder, menu.saveNames.empty() ? kNoSavesCaption : kChooseSaveCaption);
    menu.screenType = ScreenType::LoadGame;
    resetMenuInput();
    menu.rebuildItems(MenuItem::SaveSlot);
}

} // namespace duskward
