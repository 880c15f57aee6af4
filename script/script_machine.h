#pragma once
// The script machine: the stack machine that runs the game's compiled scripts.
//
// A script is byte code over 4-byte integers and 128-byte texts. One `ScriptContext` is one
// thread of it: a stack array of fixed size (2560 bytes for level scripts, 4096 for puzzle
// scripts) whose bottom `localSize` bytes hold the context variables and whose top end holds the
// operand stack growing downward; a code position inside the script data; and the wait state that
// lets a native operation suspend the script across frames. Contexts of one host share one byte
// array of shared memory.
//
// The machine knows nothing of the game: everything a script does to the world goes through
// native operations, numbered functions handed in as a `NativeTable` on every run. A native finds
// its arguments relative to the frame (argument k at byte 4k, texts as 128-byte slots) and writes
// its result in the slot after them.
//
// The byte code comes from game files and is hostile: every code, stack, frame and shared-memory
// access is checked in 64-bit arithmetic, and a bad access stops the context with one of the
// error texts below. Stepping allocates nothing, and texts move straight from memory to memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

class ScriptContext;

// What a native asks of the machine once it returns.
enum class NativeResult : int {
    Continue = 0, // the script goes on with the next instruction in this frame
    Stop = 1,     // the context ends
    Yield = 2,    // the script goes on with the next instruction in the next frame
    Retry = 3,    // the same native call runs again in the next frame (a wait)
};

// A native: the calling context and the table's user record (the host).
using NativeFunction = NativeResult (*)(ScriptContext& context, void* user);
// Called for a native number at or past the slot count, or for an empty slot.
using NativeFallback = void (*)(int number, void* user);

// The natives of a host. Slots may be empty; several may share one function.
struct NativeTable {
    const NativeFunction* slots = nullptr;
    std::size_t slotCount = 0;
    void* user = nullptr;
    NativeFallback fallback = nullptr;
};

// The instruction set. Opcodes 44-58 and 70-255 are unknown instructions.
enum class ScriptOpcode : std::uint8_t {
    Nop = 0,
    DeclareLocals = 1,   // w
    PushFrame = 2,
    PopFrame = 3,
    PushInt = 4,         // i32
    PushLiteral = 5,     // w: text in the code at code start + w
    LoadFrameInt = 6,    // w
    LoadFrameText = 7,   // w
    LoadVarInt = 8,      // w
    LoadVarText = 9,     // w
    StoreVarInt = 10,    // w
    StoreFrameInt = 11,  // w
    StoreVarText = 12,   // w
    StoreFrameText = 13, // w
    SetFrame = 14,
    Drop = 15,           // w
    Reserve = 16,        // w
    Call = 17,           // w
    CallNative = 18,     // w
    Return = 19,
    End = 20,
    JumpIfTrue = 21,     // w
    JumpIfFalse = 22,    // w
    Jump = 23,           // w
    Equal = 24,
    NotEqual = 25,
    Less = 26,
    Greater = 27,
    LessEqual = 28,
    GreaterEqual = 29,
    And = 30,
    Or = 31,
    Not = 32,
    Multiply = 33,
    Divide = 34,
    Modulo = 35,
    Add = 36,
    Concat = 37,
    Subtract = 38,
    Negate = 39,
    LogicalSame = 40,
    TextEqual = 41,
    ClearTop = 42,       // w
    NopAlternate = 43,
    LogicalXor = 59,
    TextDiffer = 60,
    StoreSharedInt = 61,  // w
    StoreSharedBit = 62,  // w, b
    StoreSharedText = 63, // w
    LoadSharedInt = 64,   // w
    LoadSharedBit = 65,   // w, b
    LoadSharedText = 66,  // w
    BitAnd = 67,
    BitOr = 68,
    BitXor = 69,
};

// A text value: byte 0 is the length byte, whose low 7 bits count the characters that follow.
// On the operand stack a text fills one 128-byte slot; elsewhere it takes count + 1 bytes. Every
// copy moves exactly count + 1 bytes, the length byte as it stands.
struct ScriptText {
    static constexpr std::size_t kSlotSize = 128;
    static constexpr std::uint8_t kCountMask = 0x7F;
    static constexpr std::size_t kMaxCount = kCountMask;

    std::array<std::uint8_t, kSlotSize> bytes{};

    std::size_t count() const { return bytes[0] & kCountMask; }
    std::size_t byteSize() const { return count() + 1; }
    std::string_view characters() const
    {
        return {reinterpret_cast<const char*>(bytes.data()) + 1, count()};
    }
};

// The header of a code block in the script data (little-endian, at a position > 0); the first
// instruction follows it.
struct ScriptBlock {
    static constexpr std::uint32_t kTag = 2;
    static constexpr std::size_t kHeaderSize = 12;

    std::uint32_t tag = 0;
    std::uint16_t localSize = 0;  // bytes of context variables, zeroed at start
    std::uint16_t startWord = 0;  // must be non-zero
    std::uint32_t unused = 0;
};

// Reads the header at `position`; false when it does not lie wholly inside the data.
bool readScriptBlock(std::span<const std::uint8_t> data, std::uint64_t position, ScriptBlock& block);

// Stack sizes and limits of the two hosts and of a run.
inline constexpr std::uint32_t kLevelScriptStackSize = 2560;
inline constexpr std::uint32_t kPuzzleScriptStackSize = 4096;
inline constexpr std::uint32_t kScriptInstructionBudget = 200'000;
inline constexpr std::size_t kMaxScriptArguments = 16;

class ScriptContext {
public:
    // A zeroed stack of `stackSize` bytes on the host's shared memory (which must outlive the
    // context); idle, with an empty error text.
    ScriptContext(std::uint32_t stackSize, std::span<std::uint8_t> sharedMemory);
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    // Starts the block at `position` of `data` (the whole script payload, which must stay alive
    // and unchanged while the context runs). Makes the context idle first; false, leaving it
    // idle, when the position is 0, the header does not fit, the tag is not 2, the start word is
    // 0 or the local size exceeds the stack. Keeps the first 16 arguments.
    bool start(std::span<const std::uint8_t> data, std::uint64_t position,
               std::span<const std::int32_t> arguments = {});

    // Runs the context for one frame: adds the frame's time to `elapsed` while waiting, then steps
    // until the context ends, a native yields or retries, an error occurs, or the budget of
    // 200,000 instructions for this call runs out ("too many instructions in one frame").
    void run(const NativeTable& table, float elapsedMs);

    // Executes one instruction; true when the run goes on with the next one in this frame.
    bool step(const NativeTable& table);

    // Frame helpers for natives: offsets are bytes from the frame, where argument k sits at 4k.
    // The integer there; 0 when it does not lie wholly inside the stack.
    std::int32_t frameInt(int offset) const;
    // Writes the integer there (a native's result); ignored outside the stack.
    void setFrameInt(int offset, std::int32_t value);
    // The characters of the text there: at most its count, up to a zero character or the end of
    // the stack; empty outside the stack.
    std::string frameText(int offset) const;
    // Start argument `index`; 0 for a missing one.
    std::int32_t argument(int index) const;

    bool active() const { return code_ != nullptr; }
    std::int32_t waitCount() const { return waitCount_; }
    float elapsed() const { return elapsed_; }
    // The message of the last error; empty after a start. Points at static text.
    std::string_view errorText() const { return error_; }

    // Machine state, for hosts' diagnostics and tests.
    std::uint32_t stackSize() const { return static_cast<std::uint32_t>(stack_.size()); }
    std::span<const std::uint8_t> stack() const { return stack_; }
    std::uint64_t codeStart() const { return codeStart_; }
    std::uint32_t pc() const { return pc_; }
    std::uint32_t sp() const { return sp_; }
    std::uint32_t frame() const { return frame_; }
    std::uint32_t localSize() const { return localSize_; }
    std::size_t argumentCount() const { return argumentCount_; }

private:
    // The registers that a run keeps in locals while it steps (see script_machine.cpp).
    struct Registers;

    bool fail(std::string_view message);
    bool execute(Registers& r, const NativeTable& table);
    bool callNative(const NativeTable& table, std::uint32_t number, std::uint32_t callerFrame,
                    std::uint32_t opcodePc);

    std::vector<std::uint8_t> stack_;
    std::span<std::uint8_t> shared_;
    const std::uint8_t* code_ = nullptr; // the script data; empty while idle
    std::uint64_t codeLength_ = 0;
    std::uint64_t codeStart_ = 0;
    std::uint32_t pc_ = 0;
    std::uint32_t sp_ = 0;
    std::uint32_t frame_ = 0;
    std::uint32_t localSize_ = 0;
    std::int32_t waitCount_ = 0;
    float elapsed_ = 0.0f;
    std::array<std::int32_t, kMaxScriptArguments> arguments_{};
    std::size_t argumentCount_ = 0;
    std::string_view error_;
};

} // namespace duskward
