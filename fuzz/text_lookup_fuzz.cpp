// The text lookup override with arbitrary keys: whatever the host asks for, a key that begins with
// '!' gets a text of the system's table and any other key is left to the host. The answer must be
// the one the table's rule gives: the first of rows 1 to 68 whose key equals the given one, the
// letters A to Z compared without regard to case and every other byte as it is, else row 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/custom_texts.h"
#include "bridge/hooks.h"

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalKeys(const std::string& key, const char* row) {
  std::size_t i = 0;
  for (; i < key.size() && row[i] != '\0'; ++i)
    if (upper(key[i]) != upper(row[i])) return false;
  return i == key.size() && row[i] == '\0';
}

const char16_t* expectedText(const std::string& key) {
  if (key.empty() || key[0] != '!') return nullptr;
  for (std::size_t row = 1; row < lumaset::kCustomTextCount; ++row)
    if (equalKeys(key, lumaset::customTexts[row].key)) return lumaset::customTexts[row].text;
  return lumaset::customTexts[0].text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The host hands over a NUL-terminated key: a NUL inside the input ends it there.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string key = bytes.substr(0, bytes.find('\0'));
  const char16_t* answer = lumaset::customTextFor(key.c_str());
  const char16_t* expected = expectedText(key);
  // Texts are compared, not addresses: each file may hold its own copy of a literal.
  if ((answer == nullptr) != (expected == nullptr)) std::abort();
  if (answer != nullptr && std::u16string_view(answer) != std::u16string_view(expected)) std::abort();
  return 0;
}
