// The instructions of the script machine: what each one does, and each error with the state it
// leaves behind.
#include "tests/script/script_machine_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace duskward::vmtest {
namespace {

using kit::ScriptAssembler;
using Build = void (*)(ScriptAssembler&);

// Runs one block of `build` (followed by End unless told otherwise) with 32 bytes of variables.
void runBlock(Machine& m, Build build, bool appendEnd = true)
{
    ScriptAssembler a;
    // The variables lie at the low end of the same memory as the stack, so LoadVarInt and
    // StoreVarInt can address both: offsets 0 to 31 here are variables.
    const std::uint32_t block = a.block(32);
    build(a);
    // The error cases leave End out because it would lengthen the data. PushLiteral with operand 3
    // takes three bytes, so offset 3 is just past the end; with End appended it would name a byte
    // inside the data.
    if (appendEnd)
        a.op(Op::End);
    // A failed ASSERT returns from this helper only. The calling test goes on to its own checks,
    // then on a machine that has not run.
    ASSERT_TRUE(m.start(a.finish(), block));
    m.run();
}

// The list has to hold the whole stack, not just its upper part, because the test also derives the
// expected depth from its size.
struct EffectCase {
    const char* name;
    Build build;
    std::vector<std::int32_t> top; // the stack afterwards, top first
};

// CTest lists each case by its name rather than its bytes.
void PrintTo(const EffectCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptInstruction : public ::testing::TestWithParam<EffectCase> {};

TEST_P(ScriptInstruction, LeavesTheExpectedStack)
{
    const EffectCase& c = GetParam();
    Machine m;
    runBlock(m, c.build);
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_FALSE(m.context.active());
    // The stack grows downward from stackSize, 4 bytes for each int. Three expected values on the
    // 2560-byte stack mean sp 2548, so a value left over beneath the listed ones fails here even
    // when the top matches.
    EXPECT_EQ(m.context.sp(), m.context.stackSize() - 4 * c.top.size());
    EXPECT_EQ(m.topInts(c.top.size()), c.top);
}

// Two-operand cases push B first, then A: the result is A op B.
#define BINARY(name, b, a, opcode, result) \
    EffectCase{name, [](ScriptAssembler& s) { s.pushInt(b).pushInt(a).op(Op::opcode); }, {result}}

// Frame and variable offsets are addresses in the stack memory. In LoadFrameIntReadsFromTheFrame,
// 11 lands at 2556 and 22 at 2552; SetFrame copies sp, 2552, into the frame without pushing, and
// offset 4 then reads 2556, which is 11. In StoreFrameIntWritesFromTheFrame the 9 is popped before
// it is written to 2552 + 4, replacing the 1. Call pushes 3 because code offsets count from the
// block's first instruction and Call is 3 bytes long. The End before a label keeps the main code
// from running on into the subroutine.
const EffectCase kEffects[] = {
    {"NopsDoNothing", [](ScriptAssembler& a) { a.pushInt(5).op(Op::Nop).op(Op::NopAlternate); }, {5}},
    {"PushIntPushesSignedValues", [](ScriptAssembler& a) { a.pushInt(INT_MIN).pushInt(-7); }, {-7, INT_MIN}},
    {"PushFrameAtStartPushesTheStackSize", [](ScriptAssembler& a) { a.op(Op::PushFrame); }, {2560}},
    {"PopFrameSetsTheFrame", [](ScriptAssembler& a) { a.pushInt(100).op(Op::PopFrame).op(Op::PushFrame); }, {100}},
    {"SetFrameTakesTheStackTop", [](ScriptAssembler& a) { a.pushInt(1).op(Op::SetFrame).op(Op::PushFrame); },
     {2556, 1}},
    {"LoadFrameIntReadsFromTheFrame",
     [](ScriptAssembler& a) { a.pushInt(11).pushInt(22).op(Op::SetFrame).op(Op::LoadFrameInt, 4); }, {11, 22, 11}},
    {"StoreFrameIntWritesFromTheFrame",
     [](ScriptAssembler& a) { a.pushInt(1).pushInt(2).op(Op::SetFrame).pushInt(9).op(Op::StoreFrameInt, 4); },
     {2, 9}},
    {"StoreVarIntThenLoadVarInt",
     [](ScriptAssembler& a) { a.pushInt(42).op(Op::StoreVarInt, 8).op(Op::LoadVarInt, 8).op(Op::LoadVarInt, 4); },
     {0, 42}},
    {"LoadVarIntReachesTheLastStackSlot", [](ScriptAssembler& a) { a.pushInt(9).op(Op::LoadVarInt, 2556); }, {9, 9}},
    {"DropRemovesBytes", [](ScriptAssembler& a) { a.pushInt(1).pushInt(2).pushInt(3).op(Op::Drop, 8); }, {1}},
    {"DropToAnEmptyStack", [](ScriptAssembler& a) { a.pushInt(5).pushInt(6).op(Op::Drop, 8).pushInt(1); }, {1}},
    {"ReserveLeavesItsBytesAsTheyWere",
     [](ScriptAssembler& a) { a.pushInt(77).op(Op::Drop, 4).op(Op::Reserve, 4); }, {77}},
    {"ClearTopZeroesWithoutPopping",
     [](ScriptAssembler& a) { a.pushInt(5).pushInt(6).pushInt(7).op(Op::ClearTop, 8); }, {0, 0, 5}},
    {"CallPushesTheOffsetAfterItsOperand",
     [](ScriptAssembler& a) { a.opTo(Op::Call, "sub").pushInt(99).op(Op::End).label("sub"); }, {3}},
    {"ReturnContinuesAfterTheCall",
     [](ScriptAssembler& a) {
         // The subroutine must take its own 8 off the stack before Return, which pops the offset
         // to go on at. StoreVarInt does that, so Return finds the 3 that Call pushed and
         // execution continues at pushInt(5).
         a.opTo(Op::Call, "sub").pushInt(5).op(Op::End).label("sub").pushInt(8).op(Op::StoreVarInt, 0).op(Op::Return);
     },
     {5}},
    {"JumpSkipsCode", [](ScriptAssembler& a) { a.opTo(Op::Jump, "over").pushInt(99).label("over").pushInt(1); }, {1}},
    {"JumpIfTrueJumpsOnNonZero",
     [](ScriptAssembler& a) { a.pushInt(-3).opTo(Op::JumpIfTrue, "over").pushInt(99).label("over").pushInt(1); },
     {1}},
    {"JumpIfTrueGoesOnAtZero",
     [](ScriptAssembler& a) { a.pushInt(0).opTo(Op::JumpIfTrue, "over").pushInt(99).label("over").pushInt(1); },
     {1, 99}},
    {"JumpIfFalseJumpsAtZero",
     [](ScriptAssembler& a) { a.pushInt(0).opTo(Op::JumpIfFalse, "over").pushInt(99).label("over").pushInt(1); },
     {1}},
    {"JumpIfFalseGoesOnOnNonZero",
     [](ScriptAssembler& a) { a.pushInt(5).opTo(Op::JumpIfFalse, "over").pushInt(99).label("over").pushInt(1); },
     {1, 99}},
    BINARY("SubtractTakesTheLastPushedAsLeftOperand", 7, 2, Subtract, -5),
    BINARY("LessComparesLastPushedWithTheOneBeneath", 7, 2, Less, 1),
    BINARY("GreaterWhenSmaller", 7, 2, Greater, 0),
    BINARY("LessEqualWhenSmaller", 7, 2, LessEqual, 1),
    BINARY("GreaterEqualWhenSmaller", 7, 2, GreaterEqual, 0),
    BINARY("EqualOfDifferentValues", 7, 2, Equal, 0),
    BINARY("NotEqualOfDifferentValues", 7, 2, NotEqual, 1),
    BINARY("EqualOfSameValues", 4, 4, Equal, 1),
    BINARY("LessOfSameValues", 4, 4, Less, 0),
    BINARY("LessEqualOfSameValues", 4, 4, LessEqual, 1),
    BINARY("GreaterEqualOfSameValues", 4, 4, GreaterEqual, 1),
    BINARY("LessIsSigned", 1, -1, Less, 1),
    BINARY("GreaterIsSigned", -1, 1, Greater, 1),
    BINARY("AndOfZeroAndNonZero", 5, 0, And, 0),
    BINARY("AndOfTwoNonZero", 5, -3, And, 1),
    BINARY("OrOfTwoZeros", 0, 0, Or, 0),
    BINARY("OrOfZeroAndNonZero", 0, 5, Or, 1),
    {"NotOfZero", [](ScriptAssembler& a) { a.pushInt(0).op(Op::Not); }, {1}},
    {"NotOfNonZero", [](ScriptAssembler& a) { a.pushInt(-9).op(Op::Not); }, {0}},
    BINARY("LogicalSameOfTwoNonZero", 2, 3, LogicalSame, 1),
    BINARY("LogicalSameOfTwoZeros", 0, 0, LogicalSame, 1),
    BINARY("LogicalSameOfZeroAndNonZero", 0, 3, LogicalSame, 0),
    BINARY("LogicalXorOfZeroAndNonZero", 0, 3, LogicalXor, 1),
    BINARY("LogicalXorOfTwoNonZero", 2, 3, LogicalXor, 0),
    BINARY("LogicalXorOfTwoZeros", 0, 0, LogicalXor, 0),
    BINARY("MultiplySigned", 4, -3, Multiply, -12),
    BINARY("MultiplyWrapsToZero", 65536, 65536, Multiply, 0),
    BINARY("MultiplyWrapsPastTheLargest", 2, INT_MAX, Multiply, -2),
    BINARY("MultiplySmallestByMinusOneWraps", -1, INT_MIN, Multiply, INT_MIN),
    BINARY("DivideTakesTheLastPushedAsDividend", 2, 7, Divide, 3),
    BINARY("DivideTruncatesTowardZero", 2, -7, Divide, -3),
    BINARY("DivideByANegative", -2, 7, Divide, -3),
    BINARY("ModuloHasTheSignOfTheDividend", 2, -7, Modulo, -1),
    BINARY("ModuloByANegative", -2, 7, Modulo, 1),
    BINARY("ModuloOfTheSmallest", 3, INT_MIN, Modulo, -2),
    BINARY("AddWrapsPastTheLargest", 1, INT_MAX, Add, INT_MIN),
    BINARY("AddOfNegatives", -5, -6, Add, -11),
    BINARY("SubtractWrapsPastTheSmallest", 1, INT_MIN, Subtract, INT_MAX),
    {"NegateOfAValue", [](ScriptAssembler& a) { a.pushInt(5).op(Op::Negate); }, {-5}},
    {"NegateOfTheSmallestWraps", [](ScriptAssembler& a) { a.pushInt(INT_MIN).op(Op::Negate); }, {INT_MIN}},
    BINARY("BitAnd", 0x00FF, 0x0F0F, BitAnd, 0x000F),
    BINARY("BitOr", 0x00FF, 0x0F0F, BitOr, 0x0FFF),
    BINARY("BitXor", 0x00FF, 0x0F0F, BitXor, 0x0FF0),
    BINARY("BitAndOfNegative", -1, 0x1234, BitAnd, 0x1234),
    {"StoreSharedIntThenLoadSharedInt",
     [](ScriptAssembler& a) { a.pushInt(0x12345678).op(Op::StoreSharedInt, 100).op(Op::LoadSharedInt, 100); },
     {0x12345678}},
    {"SharedIntReachesTheLastSlot",
     [](ScriptAssembler& a) { a.pushInt(3).op(Op::StoreSharedInt, 1044).op(Op::LoadSharedInt, 1044); }, {3}},
    {"StoreSharedBitUsesTheLowFiveBitsOfItsBitNumber",
     [](ScriptAssembler& a) { a.pushInt(7).op(Op::StoreSharedBit, 4, 33).op(Op::LoadSharedInt, 4); }, {2}},
    {"StoreSharedBitClearsOnZero",
     [](ScriptAssembler& a) {
         // -1 sets all 32 bits; clearing bit 31 leaves 0x7FFFFFFF, which is INT_MAX.
         a.pushInt(-1).op(Op::StoreSharedInt, 4).pushInt(0).op(Op::StoreSharedBit, 4, 31).op(Op::LoadSharedInt, 4);
     },
     {INT_MAX}},
    {"LoadSharedBitShiftsUnsigned",
     [](ScriptAssembler& a) {
         // INT_MIN has only bit 31 set. Bit 30 gives 0, and bit number 63 is cut to 63 & 31 = 31
         // and gives 1. A signed shift would spread the sign and give -1 instead.
         a.pushInt(INT_MIN).op(Op::StoreSharedInt, 8).op(Op::LoadSharedBit, 8, 30).op(Op::LoadSharedBit, 8, 63);
     },
     {1, 0}},
    {"TextEqualOfTextsDifferingInTheLastCharacter",
     [](ScriptAssembler& a) { a.pushText("ab").pushText("ac").op(Op::TextEqual); }, {0}},
    {"TextEqualOfTwoEmptyTexts", [](ScriptAssembler& a) { a.pushText("").pushText("").op(Op::TextEqual); }, {1}},
    {"TextEqualOfDifferentLengths", [](ScriptAssembler& a) { a.pushText("a").pushText("ab").op(Op::TextEqual); },
     {0}},
    {"TextEqualOfEqualTexts", [](ScriptAssembler& a) { a.pushText("door").pushText("door").op(Op::TextEqual); },
     {1}},
    {"TextDifferOfEqualTexts", [](ScriptAssembler& a) { a.pushText("door").pushText("door").op(Op::TextDiffer); },
     {0}},
    {"TextDifferOfDifferentTexts", [](ScriptAssembler& a) { a.pushText("ab").pushText("ac").op(Op::TextDiffer); },
     {1}},
    {"TextEqualComparesWholeLengthBytes",
     [](ScriptAssembler& a) {
         // The jump steps over the literals that follow, since their bytes would otherwise be run
         // as instructions.
         a.opTo(Op::PushLiteral, "high").opTo(Op::PushLiteral, "plain").op(Op::TextEqual).opTo(Op::Jump, "end");
         // Both literals have two characters, x and y, but their length bytes are 0x82 and 2. The
         // comparison takes the length byte as it is, high bit included, so the texts count as
         // different.
         a.label("high").bytes({0x82, 'x', 'y'}).literal("plain", "xy").label("end");
     },
     {0}},
};

#undef BINARY

// GoogleTest builds the test name from this string, so a case name has to be unique within its
// table and made of letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Effects, ScriptInstruction, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.name); });

// Texts: each program leaves its result in shared memory from byte 0, which starts filled with
// 0xEE so that the bytes a copy must not touch can be seen.
struct TextCase {
    const char* name;
    Build build;
    std::vector<std::uint8_t> shared; // the first bytes of shared memory afterwards
};

// GoogleTest finds this overload through argument-dependent lookup, so it has to stay in the
// namespace of TextCase.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptTextInstruction : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScriptTextInstruction, LeavesTheExpectedText)
{
    const TextCase& c = GetParam();
    Machine m;
    // The fill has to come before the run, or it would wipe out the result.
    std::fill(m.shared.begin(), m.shared.end(), std::uint8_t{0xEE});
    runBlock(m, c.build);
    EXPECT_EQ(m.context.errorText(), "");
    // Each program has to take off the stack all that it pushed, so a text instruction that pops
    // the wrong number of bytes shows up here.
    EXPECT_EQ(m.context.sp(), m.context.stackSize());
    // Only as many bytes as the case lists are compared. The 0xEE bytes at the end of a list are
    // therefore what detects a copy that runs too far.
    EXPECT_EQ(m.sharedBytes(0, c.shared.size()), c.shared);
}

// The expected bytes are the length byte, the characters and then untouched fill: ("abc", 4) gives
// 3, a, b, c and four times 0xEE.
std::vector<std::uint8_t> textThenFill(std::string_view characters, std::size_t fill)
{
    std::vector<std::uint8_t> bytes = kit::scriptText(characters);
    bytes.insert(bytes.end(), fill, 0xEE);
    return bytes;
}

// The alphabet starts again after 26 letters, so letters(27, 'A') is A to Z followed by A.
// Starting one text at 'A' and the other at 'a' shows which of them a byte of a joined text came
// from.
std::string letters(std::size_t count, char first)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s.push_back(static_cast<char>(first + i % 26));
    return s;
}

// A text takes 128 bytes on the stack whatever its length, room for the length byte and 127
// characters. Storing it elsewhere copies just the length byte and the characters in use.
const TextCase kTexts[] = {
    {"PushLiteralCopiesLengthByteAndCharactersOnly",
     [](ScriptAssembler& a) { a.pushText("abc").op(Op::StoreSharedText, 0); }, textThenFill("abc", 4)},
    {"EmptyTextCopiesOnlyItsLengthByte", [](ScriptAssembler& a) { a.pushText("").op(Op::StoreSharedText, 0); },
     textThenFill("", 4)},
    {"VarTextRoundTrip",
     [](ScriptAssembler& a) {
         // Offset 3 shows that a text needs no alignment; "lamp" fills bytes 3 to 7 of the
         // variables.
         a.pushText("lamp").op(Op::StoreVarText, 3).op(Op::LoadVarText, 3).op(Op::StoreSharedText, 0);
     },
     textThenFill("lamp", 2)},
    {"FrameTextRoundTrip",
     [](ScriptAssembler& a) {
         // "xy" puts sp at 2560 - 128 = 2432, and SetFrame makes that the frame. StoreFrameText at
         // offset 0 then pops "pq" and writes it over "xy", still on the stack, and LoadFrameText
         // pushes a copy of it.
         a.pushText("xy").op(Op::SetFrame).pushText("pq").op(Op::StoreFrameText, 0).op(Op::LoadFrameText, 0);
         // The store pops the copy; the Drop removes the first text's 128 bytes so that the stack
         // ends empty.
         a.op(Op::StoreSharedText, 0).op(Op::Drop, 128);
     },
     textThenFill("pq", 2)},
    {"SharedTextRoundTrip",
     [](ScriptAssembler& a) {
         a.pushText("key").op(Op::StoreSharedText, 200).op(Op::LoadSharedText, 200).op(Op::StoreSharedText, 0);
     },
     textThenFill("key", 1)},
    {"SharedTextReachesTheLastByte",
     [](ScriptAssembler& a) {
         // "ab" needs 3 bytes and so fills 1045 to 1047, the last of the 1048 bytes of shared
         // memory. One byte further on it is refused, as StoreSharedTextPastTheEnd in kErrors
         // shows.
         a.pushText("ab").op(Op::StoreSharedText, 1045).op(Op::LoadSharedText, 1045).op(Op::StoreSharedText, 0);
     },
     textThenFill("ab", 1)},
    {"ConcatPutsTheLastPushedFirst",
     [](ScriptAssembler& a) { a.pushText("cd").pushText("ab").op(Op::Concat).op(Op::StoreSharedText, 0); },
     textThenFill("abcd", 1)},
    {"ConcatCutsTheSecondTextAt127Characters",
     [](ScriptAssembler& a) {
         // The text on top supplies its 100 characters first, which leaves room for 127 - 100 = 27
         // of the text beneath.
         a.pushText(letters(50, 'A')).pushText(letters(100, 'a')).op(Op::Concat).op(Op::StoreSharedText, 0);
     },
     textThenFill(letters(100, 'a') + letters(27, 'A'), 1)},
    {"ConcatOfAFullTextDropsTheSecond",
     [](ScriptAssembler& a) {
         a.pushText("zz").pushText(letters(127, 'a')).op(Op::Concat).op(Op::StoreSharedText, 0);
     },
     textThenFill(letters(127, 'a'), 1)},
    {"TextCopiesKeepTheHighBitOfTheLengthByte",
     [](ScriptAssembler& a) {
         // The low seven bits of 0x82 give a length of 2, so z is not copied and the fourth shared
         // byte keeps its fill, while the length byte arrives with its high bit still set.
         a.opTo(Op::PushLiteral, "t").op(Op::StoreSharedText, 0).opTo(Op::Jump, "end");
         a.label("t").bytes({0x82, 'x', 'y', 'z'}).label("end");
     },
     {0x82, 'x', 'y', 0xEE}},
    {"ConcatCountsOnlyTheLowSevenBits",
     [](ScriptAssembler& a) {
         // Joining builds a new length byte: 2 from the low bits of 0x82 plus 1 gives a plain 3,
         // so the high bit is not carried over.
         a.pushText("c").opTo(Op::PushLiteral, "t").op(Op::Concat).op(Op::StoreSharedText, 0).opTo(Op::Jump, "end");
         a.label("t").bytes({0x82, 'a', 'b'}).label("end");
     },
     textThenFill("abc", 1)},
};

INSTANTIATE_TEST_SUITE_P(Texts, ScriptTextInstruction, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Errors: the text, then the state: idle, the stack depth (stack size - sp) and pc.
struct ErrorCase {
    const char* name;
    Build build; // not followed by End
    // Division and modulo of INT_MIN by -1, whose quotient does not fit in 32 bits, stop with the
    // same text as a zero divisor.
    std::string_view error;
    // A failing instruction does not put back what it has popped. Add with a single value ends at
    // depth 0, while a Drop larger than the stack takes nothing and leaves depth 4.
    std::uint32_t depth;
    // An instruction moves pc past its operands before its work can fail: Reserve and PushInt end
    // at 3 + 5 = 8. An operand cut off by the end of the data leaves pc just after the opcode, at
    // 1. A jump stores its target first, and the error comes when the next opcode is read there,
    // hence 60000.
    std::uint32_t pc;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptError, StopsTheContextWithItsText)
{
    const ErrorCase& c = GetParam();
    Machine m;
    // Without End, the bytes that the case writes are all the code there is, which the cases about
    // the end of the data depend on.
    runBlock(m, c.build, false);
    EXPECT_EQ(m.context.errorText(), c.error);
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.context.stackSize() - m.context.sp(), c.depth);
    EXPECT_EQ(m.context.pc(), c.pc);
}

// Offsets: Reserve, Drop, Call and the other word instructions take 3 bytes, PushInt 5.
const ErrorCase kErrors[] = {
    {"PushIntOnAFullStack", [](ScriptAssembler& a) { a.op(Op::Reserve, 2557).pushInt(1); }, "stack full", 2557, 8},
    {"PushTextOnAFullStack", [](ScriptAssembler& a) { a.op(Op::Reserve, 2433).pushText("a"); }, "stack full", 2433,
     6},
    {"ReserveOfMoreThanIsLeft", [](ScriptAssembler& a) { a.op(Op::Reserve, 2561); }, "stack full", 0, 3},
    {"CallOnAFullStack", [](ScriptAssembler& a) { a.op(Op::Reserve, 2560).op(Op::Call, 0); }, "stack full", 2560, 6},
    {"BinaryOperationOnAnEmptyStack", [](ScriptAssembler& a) { a.op(Op::Add); }, "stack empty", 0, 1},
    {"BinaryOperationLeavesItsFirstValuePopped", [](ScriptAssembler& a) { a.pushInt(1).op(Op::Add); },
     "stack empty", 0, 6},
    {"PopTextFromTooShortAStack", [](ScriptAssembler& a) { a.op(Op::Reserve, 124).op(Op::StoreVarText, 0); },
     "stack empty", 124, 6},
    {"DropPastTheTop", [](ScriptAssembler& a) { a.pushInt(1).op(Op::Drop, 8); }, "stack empty", 4, 8},
    {"ClearTopPastTheTop", [](ScriptAssembler& a) { a.op(Op::ClearTop, 1); }, "stack empty", 0, 3},
    {"ReturnOnAnEmptyStack", [](ScriptAssembler& a) { a.op(Op::Return); }, "stack empty", 0, 1},
    {"CodeRunningOffTheData", [](ScriptAssembler& a) { a.pushInt(1); }, "code beyond its block", 4, 5},
    {"OperandCutByTheEndOfTheData", [](ScriptAssembler& a) { a.u8(4).u16(0); }, "code beyond its block", 0, 1},
    {"JumpPastTheEnd", [](ScriptAssembler& a) { a.op(Op::Jump, 60000); }, "code beyond its block", 0, 60000},
    {"ReturnToTheLargestOffset", [](ScriptAssembler& a) { a.pushInt(-1).op(Op::Return); }, "code beyond its block",
     0, 0xFFFFFFFFu},
    {"LiteralPastTheEnd", [](ScriptAssembler& a) { a.op(Op::PushLiteral, 5000); }, "text beyond its block", 0, 3},
    {"LiteralAtTheEnd", [](ScriptAssembler& a) { a.op(Op::PushLiteral, 3); }, "text beyond its block", 0, 3},
    {"LiteralWhoseCharactersPassTheEnd",
     [](ScriptAssembler& a) { a.op(Op::PushLiteral, 4).op(Op::End).u8(5).u8('a'); }, "text beyond its block", 0, 3},
    {"LoadVarIntPastTheStack", [](ScriptAssembler& a) { a.op(Op::LoadVarInt, 2557); }, "variable out of its memory", 0,
     3},
    {"StoreVarIntLeavesItsValuePopped", [](ScriptAssembler& a) { a.pushInt(1).op(Op::StoreVarInt, 2557); },
     "variable out of its memory", 0, 8},
    {"FrameFromANegativeValue", [](ScriptAssembler& a) { a.pushInt(-1).op(Op::PopFrame).op(Op::LoadFrameInt, 0); },
     "variable out of its memory", 0, 9},
    {"FramePlusOffsetPastTheStack",
     [](ScriptAssembler& a) { a.pushInt(2000).op(Op::PopFrame).op(Op::LoadFrameInt, 0xFFFF); },
     "variable out of its memory", 0, 9},
    {"StoreFrameIntPastTheStack",
     [](ScriptAssembler& a) { a.pushInt(2558).op(Op::PopFrame).pushInt(1).op(Op::StoreFrameInt, 0); },
     "variable out of its memory", 0, 14},
    {"SharedIntPastTheSharedMemory", [](ScriptAssembler& a) { a.op(Op::LoadSharedInt, 1045); },
     "variable out of its memory", 0, 3},
    {"StoreSharedIntPastTheSharedMemory", [](ScriptAssembler& a) { a.pushInt(1).op(Op::StoreSharedInt, 1045); },
     "variable out of its memory", 0, 8},
    {"StoreSharedBitPastTheSharedMemory", [](ScriptAssembler& a) { a.pushInt(1).op(Op::StoreSharedBit, 1046, 0); },
     "variable out of its memory", 0, 9},
    {"LoadSharedBitAtTheLargestAddress", [](ScriptAssembler& a) { a.op(Op::LoadSharedBit, 0xFFFF, 0); },
     "variable out of its memory", 0, 4},
    {"LoadVarTextAtTheEndOfTheStack", [](ScriptAssembler& a) { a.op(Op::LoadVarText, 2560); },
     "text out of its memory", 0, 3},
    {"LoadVarTextWhoseCharactersPassTheEnd",
     [](ScriptAssembler& a) { a.pushInt(0x05000000).op(Op::LoadVarText, 2559); }, "text out of its memory", 4, 8},
    {"LoadFrameTextPastTheStack",
     [](ScriptAssembler& a) { a.pushInt(-128).op(Op::PopFrame).op(Op::LoadFrameText, 0); }, "text out of its memory",
     0, 9},
    {"StoreVarTextPastTheEndLeavesItPopped",
     [](ScriptAssembler& a) { a.pushText("0123456789").op(Op::StoreVarText, 2550); }, "text out of its memory", 0,
     6},
    {"StoreSharedTextPastTheEnd", [](ScriptAssembler& a) { a.pushText("ab").op(Op::StoreSharedText, 1046); },
     "text out of its memory", 0, 6},
    {"LoadSharedTextAtTheEnd", [](ScriptAssembler& a) { a.op(Op::LoadSharedText, 1048); }, "text out of its memory",
     0, 3},
    {"DivideByZeroLeavesBothPopped", [](ScriptAssembler& a) { a.pushInt(0).pushInt(7).op(Op::Divide); },
     "division by zero", 0, 11},
    {"DivideTheSmallestByMinusOne", [](ScriptAssembler& a) { a.pushInt(-1).pushInt(INT_MIN).op(Op::Divide); },
     "division by zero", 0, 11},
    {"ModuloByZero", [](ScriptAssembler& a) { a.pushInt(0).pushInt(7).op(Op::Modulo); }, "division by zero", 0, 11},
    {"ModuloOfTheSmallestByMinusOne", [](ScriptAssembler& a) { a.pushInt(-1).pushInt(INT_MIN).op(Op::Modulo); },
     "division by zero", 0, 11},
    {"UnknownInstruction44", [](ScriptAssembler& a) { a.u8(44); }, "unknown instruction", 0, 1},
    {"UnknownInstruction58", [](ScriptAssembler& a) { a.pushInt(3).u8(58); }, "unknown instruction", 4, 6},
    {"UnknownInstruction70", [](ScriptAssembler& a) { a.u8(70); }, "unknown instruction", 0, 1},
    {"UnknownInstruction255", [](ScriptAssembler& a) { a.u8(255); }, "unknown instruction", 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Errors, ScriptError, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptInstructionSet, ExactlyTheUnlistedOpcodesAreUnknown)
{
    // The counter is an int because an 8-bit one would wrap at 255 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        ScriptAssembler a;
        const std::uint32_t block = a.block(0);
        // Enough values and operand bytes that a known instruction has something to work on.
        a.u8(static_cast<std::uint8_t>(code)).u32(0).u32(0);
        Machine m;
        ASSERT_TRUE(m.start(a.finish(), block));
        // A single step is enough: only the first opcode matters, and the zero bytes after it are
        // operands at most.
        m.context.step(m.table());
        // This leaves 0 to 43 and 59 to 69 as the known opcodes. A new instruction has to be taken
        // out of these ranges.
        const bool unknown = (code >= 44 && code <= 58) || code >= 70;
        // A known opcode may still fail in another way, for example with "stack empty", so the
        // text is compared and not merely whether there is an error.
        EXPECT_EQ(m.context.errorText() == "unknown instruction", unknown) << "opcode " << code;
    }
}

TEST(ScriptInstructionSet, DeclareLocalsOnlyRecordsTheLocalSize)
{
    Machine m;
    runBlock(m, [](ScriptAssembler& a) { a.pushInt(4).op(Op::DeclareLocals, 40); });
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.context.localSize(), 40u);
    // The instruction takes nothing from the stack and reserves nothing on it: the 4 pushed before
    // is still on top.
    EXPECT_EQ(m.topInts(1), std::vector<std::int32_t>{4});
}

TEST(ScriptInstructionSet, ADeepStackOverwritesTheContextVariables)
{
    Machine m;
    runBlock(m, [](ScriptAssembler& a) {
        // Reserve leaves 2560 - 2552 = 8 bytes, so the 5 lands on bytes 4 to 7, inside the 32
        // bytes of variables. LoadVarInt at offset 4 reads that same 5 and pushes it onto bytes 0
        // to 3.
        a.op(Op::Reserve, 2552).pushInt(5).op(Op::LoadVarInt, 4);
    });
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.topInts(2), (std::vector<std::int32_t>{5, 5}));
}

TEST(ScriptInstructionSet, StraightCodeRunsPastSixteenBitOffsets)
{
    ScriptAssembler a;
    const std::uint32_t block = a.block(0);
    // 70000 one-byte instructions take pc beyond 65535, the largest offset a word operand can
    // name, so only straight code gets there.
    for (int i = 0; i < 70000; ++i)
        a.op(Op::Nop);
    a.pushInt(12).op(Op::End);
    Machine m;
    ASSERT_TRUE(m.start(a.finish(), block));
    m.run();
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.topInts(1), std::vector<std::int32_t>{12});
    // 70000 Nops, 5 bytes of PushInt and 1 of End.
    EXPECT_EQ(m.context.pc(), 70006u);
}

TEST(ScriptInstructionSet, PuzzleStacksHaveTheirOwnBounds)
{
    Machine m(kPuzzleScriptStackSize, 1024);
    // The 6 goes into the last slot of the 4096-byte stack, at 4092, and is read back from there.
    // 1020 is likewise the last int of the 1024 shared bytes, which still hold zeros.
    runBlock(m, [](ScriptAssembler& a) { a.pushInt(6).op(Op::LoadVarInt, 4092).op(Op::LoadSharedInt, 1020); });
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.topInts(2), (std::vector<std::int32_t>{0, 6}));

    // The same machine is started again; each start has to begin with an empty stack and no error,
    // or the checks below would see the state of the run before.
    runBlock(m, [](ScriptAssembler& a) { a.op(Op::LoadSharedInt, 1021); });
    EXPECT_EQ(m.context.errorText(), "variable out of its memory");
    runBlock(m, [](ScriptAssembler& a) { a.op(Op::Reserve, 4093).pushInt(1); });
    EXPECT_EQ(m.context.errorText(), "stack full");
    // 4096 - 4093 = 3 bytes are left, too few for an int, and the refused push does not move sp.
    EXPECT_EQ(m.context.sp(), 3u);
}

} // namespace
} // namespace duskward::vmtest
