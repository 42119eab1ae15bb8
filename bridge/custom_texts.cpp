/*
 * Answers '!' keys from the fixed text table, whose searched keys are proved distinct at compile
 * time.
 */
#include "bridge/custom_texts.h"

#include "bridge/hooks.h"

namespace lumaset {
namespace {

using custom_text_keys::sameKey;

constexpr bool keysAreDistinct() {
  // Starts at 1 because row 0's empty key would fail the '!' test.
  for (std::size_t i = 1; i < kCustomTextCount; ++i) {
    if (customTexts[i].key[0] != '!') return false;
    for (std::size_t j = i + 1; j < kCustomTextCount; ++j)
      if (sameKey(customTexts[i].key, customTexts[j].key)) return false;
  }
  return true;
}
static_assert(keysAreDistinct(), "every searched key begins with '!' and none repeats");

}  // namespace

const char16_t* lookupCustomText(const char* key) { return customTexts[custom_text_keys::rowFor(key)].text; }

// An empty key gives nullptr; an unmatched '!' key gives row 0's text.
const char16_t* customTextFor(const char* key) { return key[0] == '!' ? lookupCustomText(key) : nullptr; }

}  // namespace lumaset
