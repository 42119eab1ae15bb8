// The substitute host's decoder of the command wire format, from literal bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "substitute/wire.h"

using namespace substitute;
using lumaset::Cmd;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A failed decode marks the test as failed with the decoder's message but still returns, so the
// caller goes on with whatever out then holds.
DecodedCommand decoded(const Bytes& bytes) {
  DecodedCommand out;
  std::string error;
  EXPECT_TRUE(decodeCommand(bytes.data(), bytes.size(), out, error)) << error;
  return out;
}

TEST(WireDecoder, ReadsEveryKindOfParameter) {
  // show "!WELC_1" 5000 ms, flag 1
  const DecodedCommand message = decoded({0xBC, 0x00, 0x21, 0x57, 0x45, 0x4C, 0x43, 0x5F, 0x31, 0x00, 0x01, 0x88,
                                          0x13, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00});
  // The bytes split into the opcode (2), seven letters with their terminator (8), and two integers
  // of a type byte and four value bytes (5 each): 2 + 8 + 5 + 5 = 20. 88 13 00 00 is little-endian
  // 0x1388, so 5000.
  EXPECT_EQ(message.info->id, Cmd::showMessage);
  EXPECT_EQ(message.length, 20u);
  ASSERT_EQ(message.count, 3u);
  EXPECT_STREQ(message[0].name.data(), "!WELC_1");
  EXPECT_EQ(message[1].integer, 5000);
  EXPECT_EQ(message[2].integer, 1);

  // car heading 180, the handle in slot 2
  const DecodedCommand heading = decoded({0x75, 0x01, 0x03, 0x02, 0x00, 0x06, 0x00, 0x00, 0x34, 0x43});
  EXPECT_EQ(heading.info->id, Cmd::setCarHeading);
  EXPECT_EQ(heading[0].slot, 2u);
  // After type byte 0x06 comes a little-endian float: 00 00 34 43 is 0x43340000, which is exactly
  // 180.
  EXPECT_EQ(heading[1].real, 180.0f);

  // start thread 2: the end byte counts as a parameter without a value
  const DecodedCommand start = decoded({0xD7, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(start.info->id, Cmd::startThread);
  EXPECT_EQ(start.length, 8u);
  ASSERT_EQ(start.count, 2u);
  EXPECT_EQ(start[1].letter, 'z');

  // an 8-character name has no terminator on the wire
  const DecodedCommand named = decoded({0xA4, 0x03, 'E', 'X', 'A', 'C', 'T', 'L', 'Y', '8'});
  // The name fills all eight bytes, so the decoder has to add the terminator that this comparison
  // reads up to.
  EXPECT_STREQ(named[0].name.data(), "EXACTLY8");
}

TEST(WireDecoder, TheTwoRowsOfOneOpcodeDecodeAsTheFirst) {
  EXPECT_EQ(decoded({0xBB, 0x04, 0x01, 0x03, 0x00, 0x00, 0x00}).info->id, Cmd::selectArea);
}

TEST(WireDecoder, MalformedCommandsNameTheOpcodeAndTheOffset) {
  struct Case {
    Bytes bytes;
    const char* error;
  };
  // Offsets count from the start of the command: the end byte of 0x00D7 is at 2 + 5 = 7. A wrong
  // type byte is told apart from a value that is too short, and slot 0x0010 is whole on the wire
  // but refused as 16.
  const Case cases[] = {
      {{0xBC}, "command cut off at offset 0: no room for an opcode"},
      {{0xFF, 0xFF}, "opcode 0xFFFF at offset 0: unknown opcode"},
      {{0x01, 0x00, 0x06, 0xFA, 0x00, 0x00, 0x00}, "opcode 0x0001 at offset 2: wrong type byte 0x06 for parameter 'i'"},
      {{0x01, 0x00, 0x01, 0xFA, 0x00, 0x00}, "opcode 0x0001 at offset 2: parameter 'i' runs past the buffer"},
      {{0xD7, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x01}, "opcode 0x00D7 at offset 7: wrong type byte 0x01 for parameter 'z'"},
      {{0xA4, 0x03, 'S', 'H', 'O', 'R', 'T'}, "opcode 0x03A4 at offset 2: parameter 's' runs past the buffer"},
      {{0x4F, 0x03, 0x03, 0x10, 0x00}, "opcode 0x034F at offset 2: variable slot 16 out of range"},
  };
  for (const Case& c : cases) {
    DecodedCommand out;
    std::string error;
    EXPECT_FALSE(decodeCommand(c.bytes.data(), c.bytes.size(), out, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
