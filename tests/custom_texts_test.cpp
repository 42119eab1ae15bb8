// The system's own texts: which key finds which row.
#include <gtest/gtest.h>

#include <string>

#include "bridge/custom_texts.h"
#include "bridge/hooks.h"

using namespace lumaset;

namespace {

// Texts are compared by content: a build need not merge equal literals of different files.
const char16_t* const kNotFound = u"NOT FOUND";
std::u16string text(const char16_t* t) { return t == nullptr ? u"(null)" : std::u16string(t); }

TEST(CustomTexts, EveryRowIsFoundByItsOwnKey) {
  for (std::size_t row = 1; row < kCustomTextCount; ++row)
    EXPECT_EQ(text(lookupCustomText(customTexts[row].key)), text(customTexts[row].text)) << customTexts[row].key;
}

struct KeyCase {
  const char* key;
  const char16_t* expected;
};

TEST(CustomTexts, KeysMatchWholeAndWithoutRegardToCase) {
  const KeyCase cases[] = {
      {"!welc_1", u"Welcome to Lumaset, version 2.2!"},
      {"!Walks2", u"The ~r~DUMMY~h~ 2 actor has been created!"},
      {"!WALKS", u"The ~r~DUMMY~h~ actor has been created!"},  // not the row of "!WALKS2" that follows it
      {"!WALKS2", u"The ~r~DUMMY~h~ 2 actor has been created!"},
      {"!WALK", kNotFound},                                     // a proper prefix of "!WALKS"
      {"!WALKS23", kNotFound},
      {"!", kNotFound},
      {"!NOSUCH", kNotFound},
      {"", kNotFound},  // the fallback row's own key is never compared
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(text(lookupCustomText(c.key)), text(c.expected)) << '"' << c.key << '"';
}

TEST(CustomTexts, OnlyKeysBeginningWithBangAreTheSystems) {
  EXPECT_EQ(customTextFor("WELC_1"), nullptr);
  EXPECT_EQ(customTextFor(""), nullptr);
  EXPECT_EQ(text(customTextFor("!WELC_0")), u"Welcome");
  EXPECT_EQ(text(customTextFor("!UNKNOWN")), kNotFound);
}

}  // namespace
