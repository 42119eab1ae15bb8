#pragma once
// The system's own on-screen texts. The host asks its text lookup for every text it shows; keys
// that begin with '!' are answered from this table instead, and the host reads the returned
// UTF-16 text in place, so every text lives as long as the process.
//
// Texts carry the host's formatting tokens: "~r~" or "~b~" before emphasised words, "~h~" after.
#include <cstddef>
#include <iterator>

#include "bridge/version.h"

namespace lumaset {

struct TextEntry {
  const char* key;
  const char16_t* text;
};

inline constexpr std::size_t kCustomTextCount = 69;

// Row 0 is the answer for keys that match no other row; it is never compared.
inline constexpr TextEntry customTexts[] = {
    /*  0 */ {"", u"NOT FOUND"},
    /*  1 */ {"!WELC_0", u"Welcome"},
    /*  2 */ {"!WELC_1", u"Welcome to Lumaset, version " LUMASET_VERSION "!"},
    /*  3 */ {"!WELC_2", u"Go to the pink arrow on your radar to start ped and car creation! Thanks to ~b~Orrin~h~ for the Threadwork and source!!! Here we go..."},
    /*  4 */ {"!WELC_3", u"(Press and hold ~r~SPACE~h~ to skip the mini-tutorial)"},
    /*  5 */ {"!TITLE", u"Lumaset"},
    /*  6 */ {"!CAUGHT", u"To start ped /car creation, press ~r~INSERT~h~ and ~r~'1-4' or '5 or 6' and '7 or 8'~h~ (see the ~r~READ ME~h~ file for car creation rules)"},
    /*  7 */ {"!TAKEN", u"Use ~r~PAGE UP~h~ and ~r~PAGE DOWN~h~ to select peds /cars, and use ~r~BACKSPACE~h~ to choose..."},
    /*  8 */ {"!GETEM", u"Use ~r~DELETE~h~ and ~r~'1-4 'or '5 or 7'~h~ to delete the ped /car after it's created. See the ~r~READ ME~h~ file for more details..."},
    /*  9 */ {"!GETEM2", u"Use a ~r~LETTER KEY (Q, W, E, etc)~h~ and a ~r~MODIFIER (LF SHIFT, LF CTRL, etc)~h~ to animate peds /cars. See the ~r~GAME KEYS~h~ file for more details..."},
    /* 10 */ {"!SENTI", u"Remember to ~r~CREATE~h~ your peds /cars before animating them! Ok? Have fun!!!"},
    /* 11 */ {"!GMTXON", u"Lumaset Text is now ~r~ON~h~. Hi there!"},
    /* 12 */ {"!GMTXOF", u"Lumaset Text is now ~b~OFF~h~. Bye!"},
    /* 13 */ {"!TMEFON", u"Time has been ~r~FROZEN~h~ !"},
    /* 14 */ {"!TMEFOF", u"The sands of ~b~TIME~h~ flow freely once again."},
    /* 15 */ {"!GP1PD1", u"~r~Group 1, Ped 1~h~ created!"},
    /* 16 */ {"!GP2PD1", u"~r~Group 2, Ped 1~h~ created!"},
    /* 17 */ {"!GP2PD2", u"~r~Group 2, Ped 2~h~ created!"},
    /* 18 */ {"!GP3PD1", u"~r~Group 3, Ped 1~h~ created!"},
    /* 19 */ {"!GP3PD2", u"~r~Group 3, Ped 2~h~ created!"},
    /* 20 */ {"!GP3PD3", u"~r~Group 3, Ped 3~h~ created!"},
    /* 21 */ {"!GP4PD1", u"~r~Group 4, Ped 1~h~ created!"},
    /* 22 */ {"!GP4PD2", u"~r~Group 4, Ped 2~h~ created!"},
    /* 23 */ {"!GP4PD3", u"~r~Group 4, Ped 3~h~ created!"},
    /* 24 */ {"!GP4PD4", u"~r~Group 4, Ped 4~h~ created!"},
    /* 25 */ {"!CR1CRE", u"~r~Car 1~h~ created!"},
    /* 26 */ {"!CR2CRE", u"~r~Car 2~h~ created!"},
    /* 27 */ {"!IMM1ON", u"Car 1 Immunities are ~r~ON~h~."},
    /* 28 */ {"!IMM1OF", u"Car 1 Immunities are ~b~OFF~h~."},
    /* 29 */ {"!IMM2ON", u"Car 2 Immunities are ~r~ON~h~."},
    /* 30 */ {"!IMM2OF", u"Car 2 Immunities are ~b~OFF~h~."},
    /* 31 */ {"!DVNOR1", u"Car 1 set to ~b~NORMAL~h~ driving."},
    /* 32 */ {"!DVPSY1", u"Car 1 set to ~r~PSYCHO~h~ driving."},
    /* 33 */ {"!DVNOR2", u"Car 2 set to ~b~NORMAL~h~ driving."},
    /* 34 */ {"!DVPSY2", u"Car 2 set to ~r~PSYCHO~h~ driving."},
    /* 35 */ {"!C1BVR1", u"Car 1 will ~b~FOLLOW ROADS AND PATHS~h~ while driving."},
    /* 36 */ {"!C1BVR2", u"Car 1 will try to ~r~KILL THE PLAYER~h~ while driving."},
    /* 37 */ {"!C1BVR3", u"Car 1 will ~b~DRIVE TO THE PLAYER AND STOP~h~ , following roads and paths."},
    /* 38 */ {"!C1BVR4", u"Car 1 will ~r~IGNORE ALL ROADS AND PATHS~h~ while driving."},
    /* 39 */ {"!C2BVR1", u"Car 2 will ~b~FOLLOW ROADS AND PATHS~h~ while driving."},
    /* 40 */ {"!C2BVR2", u"Car 2 will try to ~r~KILL THE PLAYER~h~ while driving."},
    /* 41 */ {"!C2BVR3", u"Car 2 will ~b~DRIVE TO THE PLAYER AND STOP~h~ , following roads and paths."},
    /* 42 */ {"!C2BVR4", u"Car 2 will ~r~IGNORE ALL ROADS AND PATHS~h~ while driving."},
    /* 43 */ {"!WEAT0", u"Weather now set to ~b~SUNNY~h~."},
    /* 44 */ {"!WEAT1", u"Weather now set to ~b~CLOUDY~h~."},
    /* 45 */ {"!WEAT2", u"Weather now set to ~b~RAINY~h~."},
    /* 46 */ {"!WEAT3", u"Weather now set to ~b~FOGGY~h~."},
    /* 47 */ {"!WEAT4", u"Weather now set to ~b~EXTRA SUNNY~h~."},
    /* 48 */ {"!WEAT5", u"Weather now set to ~b~STORMY~h~."},
    /* 49 */ {"!C1SPD1", u"Car 1 set to ~r~SLOW~h~ speed, Miss Daisy."},
    /* 50 */ {"!C1SPD2", u"Car 1 set to ~r~MEDIUM SLOW~h~ speed, you Sunday Driver!"},
    /* 51 */ {"!C1SPD3", u"Car 1 set to ~r~MEDIUM~h~ speed. Watch out for skaters."},
    /* 52 */ {"!C1SPD4", u"Car 1 set to ~r~FAST~h~ speed. Cruisin, yeah, EXOTICA!!!"},
    /* 53 */ {"!C1SPD5", u"Car 1 set to ~r~FASTER~h~ speed. Slow down, punk!"},
    /* 54 */ {"!C1SPD6", u"Car 1 set to ~r~FASTEST~h~ speed. You should be arrested for that."},
    /* 55 */ {"!C2SPD1", u"Car 2 set to ~r~SLOW~h~ speed, Miss Daisy."},
    /* 56 */ {"!C2SPD2", u"Car 2 set to ~r~MEDIUM SLOW~h~ speed, you Sunday Driver!"},
    /* 57 */ {"!C2SPD3", u"Car 2 set to ~r~MEDIUM~h~ speed. Watch out for skaters."},
    /* 58 */ {"!C2SPD4", u"Car 2 set to ~r~FAST~h~ speed. Cruisin, yeah, EXOTICA!!!"},
    /* 59 */ {"!C2SPD5", u"Car 2 set to ~r~FASTER~h~ speed. Slow down, punk!"},
    /* 60 */ {"!C2SPD6", u"Car 2 set to ~r~FASTEST~h~ speed. You should be arrested for that."},
    /* 61 */ {"!CONCER", u"Concert Hall"},
    /* 62 */ {"!BAR", u"The Greasy Chopper"},
    /* 63 */ {"!LAW", u"Lawyer's Office"},
    /* 64 */ {"!AUNTI", u"Auntie Poulet's"},
    /* 65 */ {"!WALKS", u"The ~r~DUMMY~h~ actor has been created!"},
    /* 66 */ {"!WALKS2", u"The ~r~DUMMY~h~ 2 actor has been created!"},
    /* 67 */ {"!WALKD", u"The ~r~DUMMY~h~ actor has been deleted!"},
    /* 68 */ {"!WALKN", u"You need to CREATE the ~r~DUMMY~h~ actor first (use INSERT + C)"},
};
static_assert(std::size(customTexts) == kCustomTextCount);

namespace custom_text_keys {

constexpr char foldLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal but for the case of the letters A to Z.
constexpr bool sameKey(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (foldLetter(*a) != foldLetter(*b)) return false;
    if (*a == '\0') return true;
  }
}

// The row that answers a key: 1 to 68, or 0 when none does.
constexpr std::size_t rowFor(const char* key) {
  for (std::size_t row = 1; row < kCustomTextCount; ++row)
    if (sameKey(key, customTexts[row].key)) return row;
  return 0;
}

// Never defined: reached only while a TextKey is checked at compile time, where calling it
// stops the build.
void noCustomTextHasThisKey();

}  // namespace custom_text_keys

// A key of the custom text table, checked when the program is built: a key that no row answers
// does not compile.
struct TextKey {
  consteval TextKey(const char* text) : key(text) {
    if (custom_text_keys::rowFor(text) == 0) custom_text_keys::noCustomTextHasThisKey();
  }
  const char* key;
};

// The text of the first row whose key equals the given one, letters A to Z compared without
// regard to case; "NOT FOUND" when none does. Never fails.
const char16_t* lookupCustomText(const char* key);

}  // namespace lumaset
