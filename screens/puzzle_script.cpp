/*
 * Copies a puzzle's data block, reads its tables into records, and then runs the block's script
 * entries on a small pool of contexts. Loading comes first: until it succeeds there are no
 * contexts and no entry index, so starting an entry does nothing. After that, start, update and
 * finish each place entries in idle contexts and end with one pass over the active ones. Natives
 * called during a pass get the host back through the table's user pointer. Registrations decide
 * whether a key or timer may start its entry.
 */
#include "screens/puzzle_script.h"

#include "data/byte_reader.h"

#include <algorithm>
#include <cstdint>

namespace duskward {

namespace {

// The host's fields of the block header.
constexpr std::uint64_t kSpriteCountAt = 0;
constexpr std::uint64_t kTextCountAt = 2;
constexpr std::uint64_t kPlacementCountAt = 8;
constexpr std::uint64_t kQuadCountAt = 10;
constexpr std::uint64_t kLightCountAt = 14;
constexpr std::uint64_t kCameraCountAt = 16;
constexpr std::uint64_t kEntryCountAt = 20;
constexpr std::uint64_t kSharedMemorySizeAt = 22;
constexpr std::uint64_t kSpriteTableAt = 32;
constexpr std::uint64_t kTextTableAt = 36;
constexpr std::uint64_t kQuadTableAt = 48;
constexpr std::uint64_t kLightTableAt = 56;
constexpr std::uint64_t kPlacementTableAt = 60;
constexpr std::uint64_t kCameraTableAt = 64;
constexpr std::uint64_t kEntryTableAt = 76;

// Each size is the stride of its table, and for the record tables also the span its reader gets,
// so the offsets used in the read functions have to stay inside it. The sprite's last field, for
// instance, is four bytes at 24 and ends exactly at 28.
constexpr std::uint64_t kSpriteSize = 28;
constexpr std::uint64_t kTextSize = 32;
constexpr std::uint64_t kQuadSize = 76;
constexpr std::uint64_t kPlacementSize = 32;
constexpr std::uint64_t kLightSize = 32;
constexpr std::uint64_t kCameraSize = 32;
constexpr std::uint64_t kEntryRowSize = 8;

constexpr std::uint32_t kColourMask = 0xFFFFFFu;

// The table's records, each read from a reader over its own bytes; nothing when the offset is
// 0, the count is not above 0 or the last record would end past the block.
template <class Record, class ReadRecord>
void readTable(ByteReader& block, std::uint64_t countAt, std::uint64_t offsetAt, std::uint64_t recordSize,
               std::vector<Record>& table, ReadRecord readRecord)
{
    // Read as signed, so a stored 0xFFFF is -1 and gives an empty table instead of 65535 records.
    const std::int16_t count = block.readI16At(countAt);
    const std::uint32_t offset = block.readU32At(offsetAt);
    // Three sprites at offset 96 take bytes 96 to 179, so the block needs at least 180 bytes. One
    // record too many leaves the whole table empty; it is not cut short.
    if (count <= 0 || offset == 0 || !block.fitsArray(offset, static_cast<std::uint64_t>(count), recordSize))
        return;
    table.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(count); ++i) {
        ByteReader record = block.sub(offset + i * recordSize, recordSize);
        table.push_back(readRecord(record));
    }
}

// Three i32 at `at`, as floats.
std::array<float, 3> readFloat3(ByteReader& record, std::uint64_t at)
{
    // Whole numbers up to 2^24 in size convert exactly; larger ones are rounded to the nearest
    // float.
    return {static_cast<float>(record.readI32At(at)), static_cast<float>(record.readI32At(at + 4)),
            static_cast<float>(record.readI32At(at + 8))};
}

PuzzleSprite readSprite(ByteReader& r)
{
    // The record has no visibility field, so a loaded sprite keeps the default and starts visible.
    PuzzleSprite sprite;
    sprite.x = r.readI32At(4);
    sprite.y = r.readI32At(8);
    sprite.colour = r.readU32At(16) & kColourMask;
    sprite.blendMode = r.readI16At(20);
    sprite.bitmap = r.readI16At(22);
    sprite.layer = r.readI32At(24);
    return sprite;
}

PuzzleText readText(ByteReader& r)
{
    PuzzleText text;
    text.flags = r.readU32At(0);
    text.x = r.readI32At(4);
    text.y = r.readI32At(8);
    text.colour = r.readU32At(16) & kColourMask;
    text.text = r.readI16At(22);
    text.font = r.readI16At(24);
    return text;
}

PuzzleQuad readQuad(ByteReader& r)
{
    PuzzleQuad quad;
    // Positions and colours have different strides: vertex 3 has x at 40, y at 44 and its colour
    // at 64.
    for (std::size_t k = 0; k < 4; ++k) {
        quad.x[k] = r.readI32At(12 * k + 4);
        quad.y[k] = r.readI32At(12 * k + 8);
        quad.colours[k] = r.readU32At(52 + 4 * k) & kColourMask;
    }
    quad.layer = r.readI32At(72);
    return quad;
}

PuzzleModelPlacement readPlacement(ByteReader& r)
{
    PuzzleModelPlacement placement;
    placement.position = readFloat3(r, 4);
    placement.angles = readFloat3(r, 16);
    placement.model = r.readI16At(28);
    return placement;
}

PuzzleLight readLight(ByteReader& r)
{
    PuzzleLight light;
    light.position = readFloat3(r, 4);
    light.colour = r.readU32At(16) & kColourMask;
    return light;
}

PuzzleCamera readCamera(ByteReader& r)
{
    PuzzleCamera camera;
    camera.position = readFloat3(r, 4);
    camera.angles = readFloat3(r, 16);
    camera.lens = r.readU32At(28);
    return camera;
}

// What ScriptContext::start asks of a block before it runs it.
bool blockCanStart(std::span<const std::uint8_t> data, std::uint32_t position)
{
    ScriptBlock header;
    // The order matters. Position 0 is findEntry's answer for a missing entry and is refused
    // first, and the header's fields are looked at only once readScriptBlock has filled them.
    return position != 0 && readScriptBlock(data, position, header) && header.tag == ScriptBlock::kTag &&
           header.startWord != 0 && header.localSize <= kPuzzleScriptStackSize;
}

// Ids of registrations and key-handler masks are 16-bit values in the game.
std::int32_t signExtend16(std::int32_t value)
{
    // Only the low 16 bits count: 0x8000 and 0x18000 both become -32768, and 40000 becomes -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

// Swapping with an empty vector gives the storage back, which clear() alone would not do. Capacity
// is lost with it, so load has to reserve again.
template <class T>
void release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

} // namespace

PuzzleScript::PuzzleScript() = default;
PuzzleScript::~PuzzleScript() = default;

void PuzzleScript::clear()
{
    // The contexts first: they point into the block and the shared memory.
    release(contexts);
    release(sprites);
    release(texts);
    release(quads);
    release(placements);
    release(lights);
    release(cameras);
    release(soundRequests);
    voiceRequest = -1;
    stopVoiceRequest = false;
    voicePlaying = false;
    release(notDone);
    release(block);
    release(sharedMemory);
    registrations = {};
    release(keyHandlers);
    timers = {};
    lastPressed = 0;
    lastHeld = 0;
    result1 = 0;
    result2 = 0;
    finished = false;
    reportedNatives = {};
    release(entryIndex_);
    immediateRuns_ = 0;
}

// `bytes` must not point into this host's own block, because clear frees that before the copy is
// made. A bad table only stays empty and loading goes on; what makes the load fail is a short
// block or an entry 0 that cannot start.
bool PuzzleScript::load(std::span<const std::uint8_t> bytes)
{
    clear();
    if (bytes.size() < kPuzzleBlockHeaderSize)
        return false;
    block.assign(bytes.begin(), bytes.end());

    ByteReader reader(block);
    readTable(reader, kSpriteCountAt, kSpriteTableAt, kSpriteSize, sprites, readSprite);
    readTable(reader, kTextCountAt, kTextTableAt, kTextSize, texts, readText);
    readTable(reader, kQuadCountAt, kQuadTableAt, kQuadSize, quads, readQuad);
    readTable(reader, kPlacementCountAt, kPlacementTableAt, kPlacementSize, placements, readPlacement);
    readTable(reader, kLightCountAt, kLightTableAt, kLightSize, lights, readLight);
    readTable(reader, kCameraCountAt, kCameraTableAt, kCameraSize, cameras, readCamera);

    const std::uint16_t sharedSize = reader.readU16At(kSharedMemorySizeAt);
    // The memory gets its final size before the contexts are built on it; resizing it later could
    // move it away from under them.
    sharedMemory.assign(sharedSize != 0 ? sharedSize : kPuzzleDefaultSharedMemorySize, std::uint8_t{0});
    contexts.resize(kPuzzleContextCount);
    for (PuzzleContextSlot& slot : contexts)
        slot.context = std::make_unique<ScriptContext>(kPuzzleScriptStackSize, sharedMemory);
    reportedNatives = {};

    // The rows findEntry can reach: from the first, up to the count, while wholly inside the
    // block. Only the first row of an id can answer, so the index keeps that one.
    const std::int16_t rowCount = reader.readI16At(kEntryCountAt);
    const std::uint32_t entryTable = reader.readU32At(kEntryTableAt);
    if (entryTable != 0) {
        for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(std::max<std::int16_t>(rowCount, 0)); ++i) {
            const std::uint64_t at = entryTable + i * kEntryRowSize;
            // Rows lie one after the other, so once one does not fit, no later one can.
            if (!reader.fits(at, kEntryRowSize))
                break;
            // The row stores the code position first and the id second; the index holds them the
            // other way round.
            entryIndex_.push_back({reader.readU32At(at + 4), reader.readU32At(at)});
        }
        const auto byId = [](const EntryIndexRow& a, const EntryIndexRow& b) { return a.id < b.id; };
        // Stability keeps rows of equal id in file order, so that unique leaves the first. Rows 5
        // at 100, 2 at 300 and 5 at 400 end up as 2 at 300 and 5 at 100; an unstable sort could
        // keep 400 for id 5.
        std::stable_sort(entryIndex_.begin(), entryIndex_.end(), byId);
        const auto sameId = [](const EntryIndexRow& a, const EntryIndexRow& b) { return a.id == b.id; };
        entryIndex_.erase(std::unique(entryIndex_.begin(), entryIndex_.end(), sameId), entryIndex_.end());
    }

    // Room for every request the limits allow, so that no frame allocates.
    soundRequests.reserve(kPuzzleSoundRequestLimit);
    notDone.reserve(kPuzzleNativeSlotCount);
    keyHandlers.reserve(kPuzzleKeyHandlerLimit);

    // A puzzle whose entry 0 cannot run could never end.
    if (!blockCanStart(block, findEntry(kPuzzleStartEntry))) {
        clear();
        return false;
    }
    return true;
}

// The results and the flag are set before the pass because the scripts may change them while it
// runs.
void PuzzleScript::start(std::int32_t value1, std::int32_t value2)
{
    result1 = value1;
    result2 = value2;
    finished = false;
    startEntry(kPuzzleStartEntry, false);
    runContexts(0.0f);
}

// Keys and timers only place entries in contexts; nothing runs before the pass at the end, so an
// entry started here gets its first run in the same frame. Handlers take free contexts first, then
// timers, then the frame entry, which is not started in a frame where no context is left.
void PuzzleScript::update(std::uint32_t pressed, std::uint32_t held, std::int32_t elapsedMs)
{
    const std::int32_t elapsed = std::max(elapsedMs, 0);

    for (std::size_t i = 0; i < keyHandlers.size(); ++i) {
        const PuzzleKeyHandler handler = keyHandlers[i];
        // One shared bit is enough to fire. The mask is sign-extended, so a stored 0x8000 is
        // compared as 0xFFFF8000.
        const std::uint32_t mask = static_cast<std::uint32_t>(handler.mask);
        if (!handler.onHold && (pressed & mask) != 0) {
            lastPressed = pressed;
            runRegisteredEntry(handler.entry);
        } else if (handler.onHold && (held & mask) != 0) {
            lastHeld = held;
            runRegisteredEntry(handler.entry);
        }
    }

    for (PuzzleTimer& timer : timers) {
        if (timer.remainingMs <= 0)
            continue;
        // With 40 ms set and frames of 16 ms, the timer goes to 24, then 8, and fires in the third
        // frame at -8. The 8 ms of overrun are not carried anywhere.
        const std::int64_t left = std::int64_t{timer.remainingMs} - elapsed;
        if (left >= 1) {
            timer.remainingMs = static_cast<std::int32_t>(left);
            continue;
        }
        // The entry has to start before its registration is freed, since runRegisteredEntry does
        // nothing for an id without one. The timer is spent even when no context was free.
        runRegisteredEntry(timer.entry);
        timer.remainingMs = 0;
        freeRegistration(timer.registration);
    }

    startEntry(kPuzzleFrameEntry, false);
    runContexts(static_cast<float>(elapsed));
}

// Contexts still active from earlier frames take part in this pass too; nothing stops them first.
void PuzzleScript::finish()
{
    startEntry(kPuzzleFinishEntry, false);
    runContexts(0.0f);
}

std::uint32_t PuzzleScript::findEntry(std::int32_t id) const
{
    // Ids are compared unsigned, in the order the index was sorted by, so -1 looks for 0xFFFFFFFF.
    const std::uint32_t key = static_cast<std::uint32_t>(id);
    const auto at = std::lower_bound(entryIndex_.begin(), entryIndex_.end(), key,
                                     [](const EntryIndexRow& row, std::uint32_t k) { return row.id < k; });
    return at != entryIndex_.end() && at->id == key ? at->codePosition : 0;
}

bool PuzzleScript::startIn(PuzzleContextSlot& slot, std::uint32_t codePosition)
{
    return slot.context->start(block, codePosition);
}

int PuzzleScript::startEntry(std::int32_t id, bool reserve)
{
    const std::uint32_t position = findEntry(id);
    if (position == 0)
        return -1;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        PuzzleContextSlot& slot = contexts[i];
        if (slot.reserved || slot.context->active())
            continue;
        // A refused block ends the search; the other contexts were built with the same stack size
        // and memory.
        if (!startIn(slot, position))
            return -1;
        // Reserving comes after a successful start, so a failed one never leaves a slot held with
        // nobody to release it.
        if (reserve) {
            slot.reserved = true;
            slot.reservedEntry = id;
        }
        return static_cast<int>(i);
    }
    return -1;
}

int PuzzleScript::registerEntry(std::int32_t id)
{
    return registerEntry(id, id);
}

// Equal ids are not merged: each call takes its own slot, so a timer that frees its registration
// leaves another holder of the same id untouched.
int PuzzleScript::registerEntry(std::int32_t id, std::int32_t entry)
{
    for (std::size_t i = 0; i < registrations.size(); ++i) {
        PuzzleRegistration& registration = registrations[i];
        if (registration.codePosition != 0)
            continue;
        // A registration of a missing entry would stay free; handing out its index anyway would
        // let a timer free whatever registration takes that slot later.
        const std::uint32_t position = findEntry(entry);
        if (position == 0)
            return static_cast<int>(kPuzzleRegistrationCount);
        registration.id = signExtend16(id);
        registration.codePosition = position;
        return static_cast<int>(i);
    }
    return static_cast<int>(kPuzzleRegistrationCount);
}

void PuzzleScript::freeRegistration(std::int32_t index)
{
    // The value 32, which registerEntry returns for no slot, falls out here. Only the code
    // position is cleared and the old id stays, which is why a lookup must test both.
    if (index >= 0 && static_cast<std::size_t>(index) < kPuzzleRegistrationCount)
        registrations[static_cast<std::size_t>(index)].codePosition = 0;
}

void PuzzleScript::runRegisteredEntry(std::int32_t id)
{
    const bool registered = std::any_of(registrations.begin(), registrations.end(), [&](const PuzzleRegistration& r) {
        return r.codePosition != 0 && r.id == id;
    });
    if (!registered)
        return;
    // The entry is looked up afresh by `id`; the registration's stored code position serves only
    // to mark its slot as taken.
    const std::uint32_t position = findEntry(id);
    if (position == 0)
        return;
    for (PuzzleContextSlot& slot : contexts) {
        if (!slot.reserved && !slot.context->active()) {
            startIn(slot, position);
            return;
        }
    }
}

NativeTable PuzzleScript::nativeTable()
{
    return {puzzleNativeTable().data(), kPuzzleNativeSlotCount, this, &reportMissingPuzzleNative};
}

void PuzzleScript::runContexts(float elapsedMs)
{
    // The count starts again here, so the limit on immediate runs holds per pass, however many
    // contexts ask for them.
    immediateRuns_ = 0;
    const NativeTable table = nativeTable();
    // Activity is tested as the loop reaches each slot. An entry that a native starts in a later
    // slot therefore runs in this same pass, while one in an earlier slot waits for the next.
    for (PuzzleContextSlot& slot : contexts)
        if (slot.context->active())
            slot.context->run(table, elapsedMs);
}

void PuzzleScript::addKeyHandler(std::int32_t entry, std::int32_t mask, bool onHold)
{
    if (keyHandlers.size() < kPuzzleKeyHandlerLimit)
        keyHandlers.push_back({entry, signExtend16(mask), onHold});
    // Without a registration the handler would match its keys but start nothing.
    registerEntry(entry);
}

void PuzzleScript::setTimer(std::int32_t entry, std::int32_t milliseconds)
{
    auto timer = std::find_if(timers.begin(), timers.end(), [](const PuzzleTimer& t) { return t.remainingMs < 1; });
    if (timer == timers.end()) {
        // With 50, 20, 20 and five longer times left, the second timer is the one that gives way.
        timer = std::min_element(timers.begin(), timers.end(), [](const PuzzleTimer& a, const PuzzleTimer& b) {
            return a.remainingMs < b.remainingMs;
        });
        runRegisteredEntry(timer->entry);
        freeRegistration(timer->registration);
    }
    timer->entry = entry;
    timer->remainingMs = milliseconds;
    // Registering comes after the old timer's registration was freed, so a slot is available even
    // if all 32 had been taken.
    timer->registration = registerEntry(entry);
}

void PuzzleScript::runStartedContext(int index)
{
    // A negative index covers startEntry's -1, so its result can be passed on unchecked.
    if (index < 0 || static_cast<std::size_t>(index) >= contexts.size() || immediateRuns_ >= kPuzzleImmediateRunLimit)
        return;
    ++immediateRuns_;
    // This run is nested inside the calling context's own. If the new context stays active and
    // sits in a later slot, the surrounding pass runs it once more.
    contexts[static_cast<std::size_t>(index)].context->run(nativeTable(), 0.0f);
}

bool PuzzleScript::waitForReservedEntry(std::int32_t entry)
{
    // Two slots reserved for the same entry are released one per call, in slot order.
    for (PuzzleContextSlot& slot : contexts) {
        if (!slot.reserved || slot.reservedEntry != entry)
            continue;
        if (slot.context->active())
            return true;
        slot.reserved = false;
        return false;
    }
    return false;
}

void reportMissingPuzzleNative(int number, void* user)
{
    PuzzleScript& host = PuzzleScript::fromNativeUser(user);
    if (number < 0 || static_cast<std::size_t>(number) >= kPuzzleNativeSlotCount)
        return;
    std::uint8_t& reported = host.reportedNatives[static_cast<std::size_t>(number)];
    if (reported != 0)
        return;
    // Setting the mark once per number keeps notDone within the 72 places load reserved, however
    // often a script calls the native.
    reported = 1;
    host.notDone.push_back(number);
}

} // namespace duskward
