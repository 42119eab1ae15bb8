// The patch sites: which build a host is taken for, whether its code is what the hooks were made
// for, the bytes attachment writes and how it writes them, and the entry bytes the text hook
// replays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/patch_sites.h"

using namespace lumaset;

namespace {

// Decodes the few register-only instructions a relocatable prologue may hold. Anything else,
// including every branch and every EIP-relative or memory operand, is refused: replayed away from
// its home, such an instruction would go wrong.
const char* const kRegisters[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};

std::optional<std::vector<std::string>> decodeRegisterOnly(const std::uint8_t* code, std::size_t size) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t op = code[at];
    if (op >= 0x50 && op <= 0x57) {  // push r32
      out.push_back(std::string("push ") + kRegisters[op - 0x50]);
      at += 1;
      continue;
    }
    if (at + 1 >= size) return std::nullopt;
    const std::uint8_t modrm = code[at + 1];
    if ((modrm >> 6) != 3) return std::nullopt;  // a memory operand
    const char* rm = kRegisters[modrm & 7];
    const char* reg = kRegisters[(modrm >> 3) & 7];
    if (op == 0x8B) {  // mov r32, r/m32
      out.push_back(std::string("mov ") + reg + "," + rm);
      at += 2;
    } else if (op == 0x89) {  // mov r/m32, r32
      out.push_back(std::string("mov ") + rm + "," + reg);
      at += 2;
    } else if (op == 0x83 && ((modrm >> 3) & 7) == 5 && at + 2 < size) {  // sub r/m32, imm8
      char imm[8];
      std::snprintf(imm, sizeof imm, "0x%X", code[at + 2]);
      out.push_back(std::string("sub ") + rm + "," + imm);
      at += 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

TEST(TextLookupEntry, ReplayedBytesAreWholeRegisterOnlyInstructions) {
  const auto decoded = decodeRegisterOnly(kTextLookupEntry.data(), kTextLookupEntry.size());
  ASSERT_TRUE(decoded) << "the replayed bytes hold an instruction that cannot run away from the host";
  EXPECT_EQ(*decoded, (std::vector<std::string>{"push ebx", "push ebp", "mov ebx,ecx", "sub esp,0x40"}));
}

TEST(TextLookupEntry, DecoderRefusesWhatCannotBeReplayed) {
  const std::vector<std::vector<std::uint8_t>> refused = {
      {0xE8, 0, 0, 0, 0},        // call rel32
      {0xEB, 0x05},              // jmp rel8
      {0x8B, 0x05, 0, 0, 0, 0},  // mov eax,[disp32]
      {0x83, 0xEC},              // cut short
  };
  for (const auto& code : refused) EXPECT_FALSE(decodeRegisterOnly(code.data(), code.size()));
}

// Host memory: the code a known build has at its sites, and nothing anywhere else.
class FakeHostMemory {
 public:
  explicit FakeHostMemory(const HostBuild& build, std::uint8_t buildByte) {
    bytes_[kBuildByteAddress] = buildByte;
    putCall(build.sites.scriptStep, build.addresses.processCommand);
    putCall(build.sites.scriptShutdown, build.addresses.shutdownContinuation);
    putCall(build.sites.scriptReset, build.addresses.resetContinuation);
    const std::uintptr_t entry = build.sites.textLookup - 5;
    for (std::size_t i = 0; i < kTextLookupEntry.size(); ++i) bytes_[entry + i] = kTextLookupEntry[i];
  }
  void put(std::uintptr_t address, std::uint8_t value) { bytes_[address] = value; }
  void unmap(std::uintptr_t address) { bytes_.erase(address); }
  auto reader() const {
    return [this](std::uintptr_t address) -> std::optional<std::uint8_t> {
      const auto it = bytes_.find(address);
      if (it == bytes_.end()) return std::nullopt;
      return it->second;
    };
  }

 private:
  void putCall(std::uintptr_t site, std::uintptr_t target) {
    const std::uint32_t d = static_cast<std::uint32_t>(target - site);
    bytes_[site - 5] = 0xE8;
    for (unsigned i = 0; i < 4; ++i) bytes_[site - 4 + i] = static_cast<std::uint8_t>(d >> (8 * i));
  }
  std::map<std::uintptr_t, std::uint8_t> bytes_;
};

TEST(BuildRecognition, OnlyTheBuildBByteMeansBuildB) {
  EXPECT_EQ(&recogniseBuild(0x81), &kBuildB);
  for (int other : {0x80, 0x00, 0x82, 0xFF}) EXPECT_EQ(&recogniseBuild(static_cast<std::uint8_t>(other)), &kBuildA) << other;
}

TEST(BuildRecognition, EachBuildIsPatchedOnlyOnItsOwnCode) {
  EXPECT_EQ(buildToPatch(FakeHostMemory(kBuildA, 0x00).reader()), &kBuildA);
  EXPECT_EQ(buildToPatch(FakeHostMemory(kBuildB, 0x81).reader()), &kBuildB);
  // Build B's code behind build A's byte, and the reverse, is neither build.
  EXPECT_EQ(buildToPatch(FakeHostMemory(kBuildB, 0x00).reader()), nullptr);
  EXPECT_EQ(buildToPatch(FakeHostMemory(kBuildA, 0x81).reader()), nullptr);
}

// Each of these departures from build A's code leaves the host unpatched.
TEST(BuildRecognition, AnyDifferenceAtAnySiteLeavesTheHostAlone) {
  const auto& s = kBuildA.sites;
  struct Change {
    const char* what;
    std::uintptr_t address;
    std::optional<std::uint8_t> value;  // nothing: unmapped
  };
  const Change changes[] = {
      {"unmapped build byte", kBuildByteAddress, std::nullopt},
      {"site 1 is no CALL", s.scriptStep - 5, 0xE9},
      {"site 1 unmapped", s.scriptStep - 1, std::nullopt},
      {"site 1 calls elsewhere", s.scriptStep - 4, 0x86},
      {"site 2 is no CALL", s.scriptShutdown - 5, 0x90},
      {"site 2 calls elsewhere", s.scriptShutdown - 4, 0x00},
      {"site 3 calls elsewhere", s.scriptReset - 1, 0x01},
      {"text entry first byte", s.textLookup - 5, 0x55},
      {"text entry last byte", s.textLookup + 1, 0x20},
      {"text entry already a jump", s.textLookup - 5, 0xE9},
  };
  for (const Change& change : changes) {
    FakeHostMemory memory(kBuildA, 0x00);
    if (change.value) memory.put(change.address, *change.value);
    else memory.unmap(change.address);
    EXPECT_EQ(buildToPatch(memory.reader()), nullptr) << change.what;
  }
}

// A byte that cannot be read is named as such, not as code that differs: the first one a check
// reads, wherever it stands.
TEST(BuildRecognition, AByteThatCannotBeReadIsNamed) {
  const auto& s = kBuildA.sites;
  struct Case {
    std::uintptr_t unmapped;
    HostMismatch mismatch;
  };
  const Case cases[] = {{s.scriptStep - 5, HostMismatch::unreadable},    {s.scriptStep - 1, HostMismatch::unreadable},
                        {s.scriptShutdown - 3, HostMismatch::unreadable}, {s.scriptReset - 5, HostMismatch::unreadable},
                        {s.textLookup + 1, HostMismatch::unreadable},    {kBuildByteAddress, HostMismatch::buildByteUnreadable}};
  for (const Case& c : cases) {
    FakeHostMemory memory(kBuildA, 0x00);
    memory.unmap(c.unmapped);
    const HostCheck check = checkHost(memory.reader());
    EXPECT_EQ(check.mismatch, c.mismatch) << std::hex << c.unmapped;
    if (c.mismatch == HostMismatch::unreadable) {
      EXPECT_EQ(check.unreadableAt, c.unmapped);
    }
  }
  // A difference before the unreadable byte is the one named.
  FakeHostMemory memory(kBuildA, 0x00);
  memory.put(s.scriptStep - 5, 0xE9);
  memory.unmap(s.textLookup);
  EXPECT_EQ(checkHost(memory.reader()).mismatch, HostMismatch::stepCall);
}

TEST(PatchPlan, WritesTheHookDisplacementsAndTheTextJumpInSiteOrder) {
  // Hooks above and below the sites: the displacement wraps in 32 bits.
  const HookPoints hooks{0x10001000, 0x10001010, 0x00401000, 0x10001030};
  const PatchPlan plan = planPatches(kBuildA.sites, hooks);
  struct Expected {
    std::uintptr_t address;
    std::vector<std::uint8_t> bytes;
  };
  const Expected expected[] = {
      {0x44FDB6, {0x46, 0x12, 0xBB, 0x0F}},                    // 0x10001000 - 0x44FDBA
      {0x495818, {0xF4, 0xB7, 0xB6, 0x0F}},                    // 0x10001010 - 0x49581C
      {0x4A4E97, {0x65, 0xC1, 0xF5, 0xFF}},                    // 0x00401000 - 0x4A4E9B
      {0x584F30, {0xE9, 0xFB, 0xC0, 0xA7, 0x0F, 0x90, 0x90}},  // 0x10001030 - 0x584F35
  };
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].address, expected[i].address) << "write " << i;
    EXPECT_EQ(std::vector<std::uint8_t>(plan[i].bytes.begin(), plan[i].bytes.begin() + plan[i].size), expected[i].bytes)
        << "write " << i;
  }
}

TEST(PatchPlan, BuildBJumpsFromItsOwnTextLookup) {
  const PatchPlan plan = planPatches(kBuildB.sites, {0, 0, 0, 0x584F55 + 0x100});
  EXPECT_EQ(plan[3].address, 0x584F50u);
  EXPECT_EQ(std::vector<std::uint8_t>(plan[3].bytes.begin(), plan[3].bytes.end()),
            (std::vector<std::uint8_t>{0xE9, 0x00, 0x01, 0x00, 0x00, 0x90, 0x90}));
}


// The host's code as attachment changes it: bytes, a protection per 4 KiB page, and a log of
// every call. The changes numbered in refused (from 1) are refused, as the kernel may refuse one.
constexpr std::uint32_t kExecuteRead = 0x20;
constexpr std::uintptr_t kPage = 0x1000;

class FakeHostCode {
 public:
  FakeHostCode(std::initializer_list<std::uintptr_t> pages, int refuseAt) : FakeHostCode(pages, std::set<int>{refuseAt}) {}
  FakeHostCode(std::initializer_list<std::uintptr_t> pages, std::set<int> refused) : refused_(std::move(refused)) {
    for (std::uintptr_t page : pages) protection_[page] = kExecuteRead;
  }

  std::optional<std::uint32_t> protect(const PatchWrite& w, std::uint32_t protection) {
    const bool refused = refused_.count(++changes_) != 0;
    log_.push_back(hex(w.address) + " to " + hex(protection) + (refused ? " refused" : ""));
    if (refused) return std::nullopt;
    const std::uint32_t old = protection_.at(pageOf(w.address));
    for (std::uintptr_t page = pageOf(w.address); page <= pageOf(w.address + w.size - 1); page += kPage)
      protection_.at(page) = protection;
    return old;
  }
  void write(const PatchWrite& w) {
    log_.push_back("write " + hex(w.address));
    for (std::size_t i = 0; i < w.size; ++i) {
      if (protection_.at(pageOf(w.address + i)) != platform::kPageExecuteReadWrite) log_.push_back("  onto a read-only page");
      bytes_[w.address + i] = w.bytes[i];
    }
  }
  void flush(const PatchWrite& w) { log_.push_back("flush " + hex(w.address)); }
  std::optional<std::uint32_t> protection(const PatchWrite& w) const { return protection_.at(pageOf(w.address)); }

  const std::vector<std::string>& log() const { return log_; }
  const std::map<std::uintptr_t, std::uint32_t>& protections() const { return protection_; }
  const std::map<std::uintptr_t, std::uint8_t>& bytes() const { return bytes_; }

 private:
  static std::uintptr_t pageOf(std::uintptr_t address) { return address & ~(kPage - 1); }
  static std::string hex(std::uintptr_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
  }
  std::set<int> refused_;
  int changes_ = 0;
  std::map<std::uintptr_t, std::uint32_t> protection_;
  std::map<std::uintptr_t, std::uint8_t> bytes_;
  std::vector<std::string> log_;
};

const HookPoints kSomeHooks{0x10001000, 0x10001010, 0x10001020, 0x10001030};

FakeHostCode buildACode(std::set<int> refused) {
  return FakeHostCode({0x44F000, 0x495000, 0x4A4000, 0x584000}, std::move(refused));
}
FakeHostCode buildACode(int refuseAt) { return buildACode(std::set<int>{refuseAt}); }

TEST(Patching, MakesEveryRangeWritableBeforeWritingAndRestoresTheLastFirst) {
  FakeHostCode code = buildACode(0);
  const PatchResult result = applyPatches(code, planPatches(kBuildA.sites, kSomeHooks));
  EXPECT_TRUE(result.patched);
  EXPECT_EQ(result.stayedWritable, 0u);
  EXPECT_EQ(code.log(), (std::vector<std::string>{
                            "0x44FDB6 to 0x40", "0x495818 to 0x40", "0x4A4E97 to 0x40", "0x584F30 to 0x40",
                            "write 0x44FDB6", "write 0x495818", "write 0x4A4E97", "write 0x584F30",
                            "0x584F30 to 0x20", "0x4A4E97 to 0x20", "0x495818 to 0x20", "0x44FDB6 to 0x20",
                            "flush 0x44FDB6", "flush 0x495818", "flush 0x4A4E97", "flush 0x584F30"}));
  EXPECT_EQ(code.bytes().size(), 4u + 4u + 4u + 7u);
  EXPECT_EQ(code.bytes().at(0x584F30), 0xE9);
}

TEST(Patching, ARefusedChangeUndoesTheEarlierOnesAndWritesNothing) {
  FakeHostCode code = buildACode(3);
  const PatchResult result = applyPatches(code, planPatches(kBuildA.sites, kSomeHooks));
  EXPECT_FALSE(result.patched);
  EXPECT_EQ(result.refusedRange, 2u);
  EXPECT_EQ(code.log(), (std::vector<std::string>{"0x44FDB6 to 0x40", "0x495818 to 0x40", "0x4A4E97 to 0x40 refused",
                                                  "0x495818 to 0x20", "0x44FDB6 to 0x20"}));
}

TEST(Patching, WhicheverChangeIsRefusedEveryPageKeepsItsProtection) {
  for (int refused = 1; refused <= 4; ++refused) {
    FakeHostCode code = buildACode(refused);
    EXPECT_FALSE(applyPatches(code, planPatches(kBuildA.sites, kSomeHooks)).patched) << refused;
    EXPECT_TRUE(code.bytes().empty()) << refused;
    EXPECT_EQ(code.log().size(), std::size_t(2 * refused - 1)) << "change " << refused << " refused";
    for (const auto& [page, protection] : code.protections()) EXPECT_EQ(protection, kExecuteRead) << page;
  }
}

// Sites whose ranges share pages: restored first to last, the shared page would stay writable.
TEST(Patching, RangesOnOnePageGiveItBackItsOwnProtection) {
  const HookPoints sites{0x1010, 0x1020, 0x2010, 0x2020};
  for (int refused : {0, 2, 4}) {
    FakeHostCode code({0x1000, 0x2000}, refused);
    EXPECT_EQ(applyPatches(code, planPatches(sites, kSomeHooks)).patched, refused == 0);
    for (const std::string& line : code.log()) EXPECT_NE(line, "  onto a read-only page") << refused;
    for (const auto& [page, protection] : code.protections()) EXPECT_EQ(protection, kExecuteRead) << refused << " " << page;
  }
}

// A restore that is refused is tried once more; refused twice, its range stays writable, and
// only that range is named. Changes 5 to 8 restore ranges 4 to 1, the last first.
TEST(Patching, ARefusedRestoreIsTriedOnceMoreAndARangeLeftWritableIsNamed) {
  struct Case {
    std::set<int> refused;
    std::uint8_t stayedWritable;
    std::size_t calls;
  };
  const Case cases[] = {
      {{5}, 0, 9},       {{6}, 0, 9},       {{7}, 0, 9},       {{8}, 0, 9},
      {{5, 6}, 0b1000, 9}, {{6, 7}, 0b0100, 9}, {{7, 8}, 0b0010, 9}, {{8, 9}, 0b0001, 9},
      {{5, 6, 7, 8}, 0b1100, 10}, {{5, 6, 7, 8, 9, 10, 11, 12}, 0b1111, 12},
  };
  for (const Case& c : cases) {
    FakeHostCode code = buildACode(c.refused);
    const PatchResult result = applyPatches(code, planPatches(kBuildA.sites, kSomeHooks));
    const std::string which = "refused " + std::to_string(*c.refused.begin()) + " (" + std::to_string(c.refused.size()) + ")";
    EXPECT_TRUE(result.patched) << which;
    EXPECT_EQ(result.stayedWritable, c.stayedWritable) << which;
    EXPECT_EQ(std::count_if(code.log().begin(), code.log().end(), [](const std::string& l) { return l.find(" to 0x") != std::string::npos; }),
              static_cast<std::ptrdiff_t>(c.calls)) << which;
    const std::uintptr_t pages[] = {0x44F000, 0x495000, 0x4A4000, 0x584000};
    for (std::size_t range = 0; range < 4; ++range) {
      const std::uint32_t expected = result.keptWritable(range) ? platform::kPageExecuteReadWrite : kExecuteRead;
      EXPECT_EQ(code.protections().at(pages[range]), expected) << which << ", range " << range;
      EXPECT_EQ(result.wanted[range], kExecuteRead) << which << ", range " << range;
      if (result.keptWritable(range)) {
        EXPECT_EQ(result.stayedAt[range], platform::kPageExecuteReadWrite) << which << ", range " << range;
      }
    }
    EXPECT_EQ(code.bytes().size(), 19u) << which;
  }
}

// The undoing of a refused change is tried once more as well; a range it cannot give back is named.
TEST(Patching, ARangeTheUndoingLeavesWritableIsNamed) {
  FakeHostCode code = buildACode(std::set<int>{3, 4, 5});  // range 3 refused, range 2's restore twice
  const PatchResult result = applyPatches(code, planPatches(kBuildA.sites, kSomeHooks));
  EXPECT_FALSE(result.patched);
  EXPECT_EQ(result.refusedRange, 2u);
  EXPECT_EQ(result.stayedWritable, 0b0010);
  EXPECT_TRUE(code.bytes().empty());
  EXPECT_EQ(code.log(), (std::vector<std::string>{"0x44FDB6 to 0x40", "0x495818 to 0x40", "0x4A4E97 to 0x40 refused",
                                                  "0x495818 to 0x20 refused", "0x495818 to 0x20 refused",
                                                  "0x44FDB6 to 0x20"}));
}

// A range whose old protection was already writable (a second range on a page the first made
// writable) needs no restore: a refused one leaves nothing writable that was not.
TEST(Patching, ARefusedRestoreOfAnAlreadyWritableRangeNamesNothing) {
  const HookPoints sites{0x1010, 0x1020, 0x2010, 0x2020};
  FakeHostCode code({0x1000, 0x2000}, std::set<int>{5, 6});  // range 4's restore, to 0x40, twice
  const PatchResult result = applyPatches(code, planPatches(sites, kSomeHooks));
  EXPECT_TRUE(result.patched);
  EXPECT_EQ(result.stayedWritable, 0u);
  for (const auto& [page, protection] : code.protections()) EXPECT_EQ(protection, kExecuteRead) << page;
}

}  // namespace
