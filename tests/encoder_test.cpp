// The command encoder and executor, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "bridge/attach.h"
#include "bridge/executor.h"
#include "support/reference_encoder.h"
#include "bridge/scheduler.h"
#include "bridge/command_table.h"
#include "bridge/issue.h"

using namespace lumaset;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoder writes into the shared commandBuffer, so the bytes are copied out before a later
// encoding overwrites them. The span points into the initializer list, which lives only as long as
// this call. The variables bound by the encoding stay readable in boundVariables afterwards.
Bytes encode(const CommandDesc& desc, std::initializer_list<CommandArg> args) {
  const Encoded encoded = encodeCommand(desc, std::span<const CommandArg>(args.begin(), args.size()));
  return Bytes(commandBuffer.begin(), commandBuffer.begin() + static_cast<std::ptrdiff_t>(encoded.length));
}

// The expected bytes are passed as ({...}): without the outer parentheses the preprocessor would
// split the list at its commas. The arguments may be left out for a command that takes none.
#define EXPECT_ENCODES(expected, desc, ...) EXPECT_EQ(encode(desc, {__VA_ARGS__}), (Bytes expected))

TEST(Encoder, WorkedEncodings) {
  std::uint32_t carHandle = 0;
  EXPECT_ENCODES(({0x01, 0x00, 0x01, 0xFA, 0x00, 0x00, 0x00}), command(Cmd::wait), 250);
  EXPECT_ENCODES(({0xD7, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00}), command(Cmd::startThread), 2);
  // The text is type byte 0x21 and eight bytes, here seven characters and a zero. 5000 is 0x1388,
  // so its low byte 0x88 comes first.
  EXPECT_ENCODES(({0xBC, 0x00, 0x21, 0x57, 0x45, 0x4C, 0x43, 0x5F, 0x31, 0x00, 0x01, 0x88, 0x13, 0x00, 0x00, 0x01,
                   0x01, 0x00, 0x00, 0x00}),
                 command(Cmd::showMessage), "!WELC_1", 5000, 1);
  // A variable is type byte 0x03 and a two-byte slot number, not its value. 180.0 is passed as a
  // double but written as the four-byte float 0x43340000, low byte first.
  EXPECT_ENCODES(({0x75, 0x01, 0x03, 0x00, 0x00, 0x06, 0x00, 0x00, 0x34, 0x43}), command(Cmd::setCarHeading),
                 &carHandle, 180.0);
  EXPECT_ENCODES(({0x8B, 0x03}), command(Cmd::loadRequestedModels));
}

// A longer name is cut to its first eight characters and gets no terminator; a shorter one is
// filled up with zeros, the empty name entirely.
TEST(Encoder, NamesAreEightBytesWithoutTypeByte) {
  EXPECT_ENCODES(({0xA4, 0x03, 'E', 'X', 'A', 'C', 'T', 'L', 'Y', '8'}), command(Cmd::nameThread), "EXACTLY8");
  EXPECT_ENCODES(({0xA4, 0x03, 'L', 'O', 'N', 'G', 'E', 'R', 'T', 'H'}), command(Cmd::nameThread), "LONGERTHAN8");
  EXPECT_ENCODES(({0xA4, 0x03, 'P', 'L', 'A', 'Y', 'E', 'R', '2', 0x00}), command(Cmd::nameThread), "PLAYER2");
  EXPECT_ENCODES(({0xA4, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}), command(Cmd::nameThread), "");
}

TEST(Encoder, CommandsWithoutParametersAreTheirOpcodeAlone) {
  for (Cmd id : {Cmd::loadRequestedModels, Cmd::isFading, Cmd::restoreCamera, Cmd::cameraSetting0373,
                 Cmd::command03C8, Cmd::endThread, Cmd::command00BE}) {
    const CommandDesc& desc = command(id);
    EXPECT_EQ(encode(desc, {}), (Bytes{static_cast<std::uint8_t>(desc.opcode), static_cast<std::uint8_t>(desc.opcode >> 8)}))
        << commandName(id);
  }
}

TEST(Encoder, VariablesTakeSlotsInTheOrderOfTheirLetters) {
  std::uint32_t handle = 0;
  float x = 0, y = 0, z = 0;
  // The three literals between &handle and &x use up no slot: the handle gets 0, and x, y and z
  // get 1, 2 and 3. 3.0 is 0x40400000.
  const Bytes bytes = encode(command(Cmd::getActorOffsetPosition), {&handle, 0.0, 3.0, 0.0, &x, &y, &z});
  EXPECT_EQ(bytes, (Bytes{0xA0, 0x00, 0x03, 0x00, 0x00, 0x06, 0, 0, 0, 0, 0x06, 0, 0, 0x40, 0x40, 0x06, 0, 0, 0,
                          0, 0x03, 0x01, 0x00, 0x03, 0x02, 0x00, 0x03, 0x03, 0x00}));
  EXPECT_EQ(boundVariables[0], &handle);
  EXPECT_EQ(boundVariables[1], &x);
  EXPECT_EQ(boundVariables[3], &z);
}

TEST(Encoder, TheEndMarkerAndUnknownLettersTakeNoArgument) {
  // Three letters but one argument: 'i' takes the 7, and the two letters behind it add a single
  // zero byte between them.
  static constexpr CommandDesc odd{0x1234, "iqz"};
  EXPECT_ENCODES(({0x34, 0x12, 0x01, 0x07, 0, 0, 0, 0x00}), odd, 7);
}

TEST(Encoder, TheLongestFormatsFillTheirRow) {
  for (Cmd id : {Cmd::zoneSetting015C, Cmd::createCarGenerator}) {
    const CommandDesc& desc = command(id);
    EXPECT_EQ(std::strlen(desc.format), 13u);
    EXPECT_EQ(desc.format[13], '\0');
  }
}

// A host stand-in for the executor alone: it checks what the host would read and answers in the
// local slots and the condition flag.
alignas(8) std::array<std::uint8_t, 0x80> record{};
Bytes seenByHost;

// Finds the command as a host would, from the base plus the record's 32-bit offset, and keeps only
// its two opcode bytes. Each slot k is answered with ten times its value plus k, so that swapped
// or uncopied slots show.
void LUMASET_HOST_THISCALL fakeProcessCommand(HostScript* script) {
  const std::uintptr_t at = hostAddresses.scriptSpaceBase + instructionField(script);
  seenByHost.assign(reinterpret_cast<const std::uint8_t*>(at), reinterpret_cast<const std::uint8_t*>(at) + 2);
  for (unsigned k = 0; k < 4; ++k) setLocalSlot(script, k, localSlot(script, k) * 10 + k);
  // Neither 0 nor 1, so the test can tell that the flag's byte is returned as it stands.
  recordBytes(script)[kConditionFlagOffset] = 0x5A;
  setInstructionField(script, instructionField(script) + 99);
}

TEST(Executor, BindsVariablesInOrderCopiesThemBackAndReturnsTheFlag) {
  // A base more than 2 GiB away from the buffer exercises the wrapping offset.
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(commandBuffer.data()) - std::uintptr_t{0xF0000000u};
  // The substitute host and the current record must both be set before a command is issued, as the
  // executor works through them.
  attachSubstituteHost(&fakeProcessCommand, base);
  currentHostScript = reinterpret_cast<HostScript*>(record.data());
  setInstructionField(currentHostScript, 0xABCDEF);  // no twin has this id
  std::int32_t handle = 4;
  float x = 1, y = 2, z = 3;
  std::uint32_t flag = issue<Cmd::getActorOffsetPosition>(&handle, 0.0, 0.0, 0.0, &x, &y, &z);
  EXPECT_EQ(flag, 0x5Au);
  EXPECT_EQ(seenByHost, (Bytes{0xA0, 0x00}));
  // Slot 0 held 4 and was answered with 4 * 10 + 0.
  EXPECT_EQ(handle, 40);
  // Floats pass through the slots as raw bits, so the host's arithmetic falls on the pattern,
  // modulo 2^32: 1.0f is 0x3F800000 and comes back as 0x7B000001. Comparing bits avoids depending
  // on what float such a pattern makes.
  std::uint32_t bits[3];
  std::memcpy(&bits[0], &x, 4);
  std::memcpy(&bits[1], &y, 4);
  std::memcpy(&bits[2], &z, 4);
  float one = 1, two = 2, three = 3;
  std::uint32_t expected[3];
  std::memcpy(&expected[0], &one, 4);
  std::memcpy(&expected[1], &two, 4);
  std::memcpy(&expected[2], &three, 4);
  EXPECT_EQ(bits[0], expected[0] * 10 + 1);
  EXPECT_EQ(bits[1], expected[1] * 10 + 2);
  EXPECT_EQ(bits[2], expected[2] * 10 + 3);
  // The offset is 0xF0000000, so the field ends at 0xF0000063; the 0xABCDEF set beforehand is not
  // put back.
  EXPECT_EQ(instructionField(currentHostScript),
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(commandBuffer.data()) - base) + 99)
      << "a host script that is no twin keeps what the host left in its field";
  currentHostScript = nullptr;
}

// issue<Cmd::x> writes each row's layout worked out at compile time; for every row of the table
// the host must see exactly what the letter-by-letter encoder writes, with the same values in the
// same local slots, and the variables must get the same values back.
struct SeenByHost {
  Bytes bytes;
  std::array<std::uint32_t, 4> slots{};
};
SeenByHost seenCommand;
// The recording host cannot tell where a command ends, so this must be set before each row is
// issued.
std::size_t expectedLength = 0;

// The slots are noted before they are answered, so seenCommand holds what the command put there,
// and the variables show what came back.
void LUMASET_HOST_THISCALL recordingProcessCommand(HostScript* script) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(hostAddresses.scriptSpaceBase + instructionField(script));
  seenCommand.bytes.assign(at, at + expectedLength);
  for (unsigned k = 0; k < 4; ++k) {
    seenCommand.slots[k] = localSlot(script, k);
    setLocalSlot(script, k, localSlot(script, k) * 10 + k);
  }
}

// Distinct values for every argument, so that one in the wrong place shows.
std::array<std::uint32_t, kMaxFormatLetters> variables;
// A name to be cut, one to be padded, an empty one and one that fits exactly.
constexpr const char* kNames[] = {"LONGERTHAN8", "AB", "", "EXACTLY8"};

// The letter fixes the argument's type at compile time, which is why the branches may return
// different types. Any letter other than 'i', 'f' and 's' gets the variable at the argument's own
// index.
template <char letter, std::size_t I>
auto argumentFor() {
  if constexpr (letter == 'i') return static_cast<std::int32_t>(0x01020304u * (I + 1));
  else if constexpr (letter == 'f') return 0.25f + static_cast<float>(I) * 1000.5f;
  else if constexpr (letter == 's') return kNames[I % std::size(kNames)];
  else return &variables[I];
}

// The variables as before a command, and the record's slots as the host left them last time.
void resetVariables() {
  // The first issue changes both the variables and the slots: variable 0 in slot 0 goes from 0xA0
  // to 0x640. Without a reset the second issue would start from other values and the two could not
  // be compared.
  for (std::size_t i = 0; i < variables.size(); ++i) variables[i] = 0xA0u + static_cast<std::uint32_t>(i);
  for (unsigned k = 0; k < 4; ++k) setLocalSlot(currentHostScript, k, 0x5500u + k);
}

// Issues the same command twice, first through the run-time encoder and then through the
// compile-time layout. The first result is copied because the second issue overwrites seenCommand.
template <Cmd id, std::size_t... I>
void expectOnePassLikeLetterByLetter(std::index_sequence<I...>) {
  // Unused when the row takes no arguments, since the pack is then empty.
  [[maybe_unused]] constexpr auto places = detail::Layout<id>::places;
  expectedLength = encodedLength(command(id));
  resetVariables();
  issueCommand(command(id), CommandArg(argumentFor<places[I].letter, I>())...);
  const SeenByHost generic = seenCommand;
  const auto genericVariables = variables;
  resetVariables();
  issue<id>(argumentFor<places[I].letter, I>()...);
  EXPECT_EQ(seenCommand.bytes, generic.bytes) << commandName(id);
  EXPECT_EQ(seenCommand.slots, generic.slots) << commandName(id);
  EXPECT_EQ(variables, genericVariables) << commandName(id);
}

TEST(Encoder, EveryRowIsIssuedInOnePassAsLetterByLetter) {
  // Replaces the host attached by any earlier test; the commands lie at offset 0x1000 from this
  // base.
  attachSubstituteHost(&recordingProcessCommand, reinterpret_cast<std::uintptr_t>(commandBuffer.data()) - 0x1000);
  currentHostScript = reinterpret_cast<HostScript*>(record.data());
// Only the row's name is used; the argument count comes from the table at compile time and sets
// how many arguments are made.
#define LUMASET_CHECK_ROW(name, opcode, format, args) \
  expectOnePassLikeLetterByLetter<Cmd::name>(std::make_index_sequence<argumentCount(command(Cmd::name))>{});
  LUMASET_COMMANDS(LUMASET_CHECK_ROW)
#undef LUMASET_CHECK_ROW
  currentHostScript = nullptr;
}

}  // namespace
