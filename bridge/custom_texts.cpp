#include "bridge/custom_texts.h"

#include "bridge/hooks.h"

namespace lumaset {
namespace {

constexpr char foldLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool sameKey(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (foldLetter(*a) != foldLetter(*b)) return false;
    if (*a == '\0') return true;
  }
}

constexpr bool keysAreDistinct() {
  for (std::size_t i = 1; i < kCustomTextCount; ++i) {
    if (customTexts[i].key[0] != '!') return false;
    for (std::size_t j = i + 1; j < kCustomTextCount; ++j)
      if (sameKey(customTexts[i].key, customTexts[j].key)) return false;
  }
  return true;
}
static_assert(keysAreDistinct(), "every searched key begins with '!' and none repeats");

}  // namespace

const char16_t* lookupCustomText(const char* key) {
  for (std::size_t row = 1; row < kCustomTextCount; ++row)
    if (sameKey(key, customTexts[row].key)) return customTexts[row].text;
  return customTexts[0].text;
}

const char16_t* customTextFor(const char* key) { return key[0] == '!' ? lookupCustomText(key) : nullptr; }

}  // namespace lumaset
