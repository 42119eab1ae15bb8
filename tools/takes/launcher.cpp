#include "tools/takes/launcher.h"

#include <cstdint>
#include <cstring>

namespace takes {
namespace {

// What the game's first thread runs before the game's entry point, and where it notes the load.
// The block is left in the game: the thread may still be on its last instructions when the
// launcher reads that the load is done.
struct Remote {
  static constexpr std::uint32_t kCodeBytes = 192;
  std::uint8_t code[kCodeBytes];
  volatile LONG done;  // 1 once the load is over, loaded or not
  std::uint32_t module;
  std::uint32_t error;
  std::uint32_t protection;  // the entry's, while its first bytes are put back
  wchar_t path[1];           // the DLL's, as long as it is
};

// The jump written over the entry point's first bytes.
constexpr std::size_t kJumpBytes = 5;

// The loader's instructions, written into the block's room for them.
class Code {
 public:
  void bytes(std::initializer_list<std::uint8_t> ops) {
    for (std::uint8_t b : ops) put(b);
  }
  void word(std::uint32_t w) {
    for (int i = 0; i < 4; ++i) put(static_cast<std::uint8_t>(w >> (8 * i)));
  }
  void op(std::initializer_list<std::uint8_t> ops, std::uint32_t w) { bytes(ops), word(w); }
  // False when the instructions did not fit.
  bool fits() const { return size_ <= Remote::kCodeBytes; }
  const std::uint8_t* data() const { return bytes_; }

 private:
  void put(std::uint8_t b) {
    if (size_ < Remote::kCodeBytes) bytes_[size_] = b;
    ++size_;
  }
  std::uint8_t bytes_[Remote::kCodeBytes] = {};
  std::size_t size_ = 0;
};

std::uint32_t address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// kernel32 lies at the same address in every process of a session, so its functions' addresses
// here are the game's too.
std::uint32_t kernel32Function(const char* name) {
  return address(reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// Reached by the jump at the entry point, with the entry's return address and argument on the
// stack, it leaves them as it found them:
//   push path; call LoadLibraryW; mov [module], eax; test eax, eax; jnz loaded;
//   call GetLastError; mov [error], eax;
//   loaded: VirtualProtect(entry, 5, PAGE_EXECUTE_READWRITE, &protection); the entry's first
//   five bytes put back; VirtualProtect(entry, 5, protection, &protection);
//   mov dword [done], 1; WaitForSingleObject(goOn, kGoOnWithinMs); CloseHandle(goOn); jmp entry
// The launcher reads the note before the game goes on (a game that ends at once takes its memory
// along); a launcher gone leaves the game waiting no longer than the bound.
constexpr std::uint32_t kGoOnWithinMs = 5000;
Code loaderCode(std::uint32_t remote, std::uint32_t entry, const std::uint8_t (&first)[kJumpBytes],
                                     std::uint32_t goOn) {
  const auto slot = [remote](std::size_t offset) { return remote + static_cast<std::uint32_t>(offset); };
  const auto call = [](Code& code, std::uint32_t function) { code.op({0xB8}, function), code.bytes({0xFF, 0xD0}); };
  const std::uint32_t virtualProtect = kernel32Function("VirtualProtect");
  Code code;
  code.op({0x68}, slot(offsetof(Remote, path)));
  call(code, kernel32Function("LoadLibraryW"));
  code.op({0xA3}, slot(offsetof(Remote, module)));
  code.bytes({0x85, 0xC0, 0x75, 12});  // over the next 5 + 2 + 5 bytes
  call(code, kernel32Function("GetLastError"));
  code.op({0xA3}, slot(offsetof(Remote, error)));
  code.op({0x68}, slot(offsetof(Remote, protection)));
  code.bytes({0x6A, PAGE_EXECUTE_READWRITE, 0x6A, kJumpBytes});
  code.op({0x68}, entry);
  call(code, virtualProtect);
  code.op({0xB8}, std::uint32_t{first[0]} | std::uint32_t{first[1]} << 8 | std::uint32_t{first[2]} << 16 | std::uint32_t{first[3]} << 24);
  code.op({0xA3}, entry);
  code.bytes({0xB0, first[4]});
  code.op({0xA2}, entry + 4);
  code.op({0x68}, slot(offsetof(Remote, protection)));
  code.op({0xFF, 0x35}, slot(offsetof(Remote, protection)));
  code.bytes({0x6A, kJumpBytes});
  code.op({0x68}, entry);
  call(code, virtualProtect);
  code.op({0xC7, 0x05}, slot(offsetof(Remote, done)));
  code.word(1);
  code.op({0x68}, kGoOnWithinMs);
  code.op({0x68}, goOn);
  call(code, kernel32Function("WaitForSingleObject"));
  code.op({0x68}, goOn);
  call(code, kernel32Function("CloseHandle"));
  code.op({0xB8}, entry);
  code.bytes({0xFF, 0xE0});
  return code;
}

std::wstring folderOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Writes the block into the suspended game and sends its first thread through it: the block's
// address, or nothing and why.
struct Sent {
  std::uint32_t remote = 0;
  HANDLE goOn = nullptr;  // set once the note is read
  std::string failure;
};
Sent sendThroughTheLoader(const PROCESS_INFORMATION& game, const std::wstring& dll) {
  // The thread starts at the system's start routine, which calls the entry point held in EAX.
  CONTEXT context{};
  context.ContextFlags = CONTEXT_INTEGER;
  if (!GetThreadContext(game.hThread, &context)) return {0, nullptr, "cannot read the game's first thread: " + systemMessage(GetLastError())};
  const std::uint32_t entry = static_cast<std::uint32_t>(context.Eax);
  void* entryAt = reinterpret_cast<void*>(static_cast<std::uintptr_t>(entry));
  std::uint8_t first[kJumpBytes];
  if (!ReadProcessMemory(game.hProcess, entryAt, first, sizeof first, nullptr))
    return {0, nullptr, "cannot read the game's entry point: " + systemMessage(GetLastError())};
  const std::size_t size = offsetof(Remote, path) + (dll.size() + 1) * sizeof(wchar_t);
  void* remote = VirtualAllocEx(game.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  if (remote == nullptr) return {0, nullptr, "cannot make room in the game's memory: " + systemMessage(GetLastError())};
  HANDLE goOn = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE gamesGoOn = nullptr;
  if (goOn == nullptr || !DuplicateHandle(GetCurrentProcess(), goOn, game.hProcess, &gamesGoOn, SYNCHRONIZE, FALSE, 0))
    return {0, nullptr, "cannot make the game wait for the launcher: " + systemMessage(GetLastError())};
  const Code code = loaderCode(address(remote), entry, first, address(gamesGoOn));
  static_assert(offsetof(Remote, done) == Remote::kCodeBytes);
  if (!code.fits()) return {0, nullptr, "the loader's code does not fit its room"};
  const auto path = static_cast<std::uint8_t*>(remote) + offsetof(Remote, path);
  if (!WriteProcessMemory(game.hProcess, remote, code.data(), Remote::kCodeBytes, nullptr) ||
      !WriteProcessMemory(game.hProcess, path, dll.c_str(), (dll.size() + 1) * sizeof(wchar_t), nullptr))
    return {0, nullptr, "cannot write into the game's memory: " + systemMessage(GetLastError())};
  std::uint8_t jump[kJumpBytes] = {0xE9};
  const std::uint32_t distance = address(remote) - (entry + kJumpBytes);
  std::memcpy(jump + 1, &distance, sizeof distance);
  DWORD protection = 0;
  if (!VirtualProtectEx(game.hProcess, entryAt, sizeof jump, PAGE_EXECUTE_READWRITE, &protection) ||
      !WriteProcessMemory(game.hProcess, entryAt, jump, sizeof jump, nullptr) ||
      !VirtualProtectEx(game.hProcess, entryAt, sizeof jump, protection, &protection))
    return {0, nullptr, "cannot write the game's entry point: " + systemMessage(GetLastError())};
  FlushInstructionCache(game.hProcess, nullptr, 0);
  return {address(remote), goOn, ""};
}

// How often the launcher looks at the block's note while the game starts.
constexpr DWORD kLookMs = 10;

// Waits for the block's note, or for the game's end.
Launched awaitTheLoad(const PROCESS_INFORMATION& game, const Sent& sent) {
  const std::uint32_t remote = sent.remote;
  Launched launched{game.hProcess, game.dwProcessId, false, ""};
  const auto at = [remote](std::size_t offset) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(remote + offset)); };
  const auto loadIsOver = [&] {
    LONG done = 0;
    return ReadProcessMemory(game.hProcess, at(offsetof(Remote, done)), &done, sizeof done, nullptr) && done == 1;
  };
  for (;;) {
    if (loadIsOver()) break;
      if (WaitForSingleObject(game.hProcess, kLookMs) == WAIT_OBJECT_0) {
      DWORD status = 0;
      GetExitCodeProcess(game.hProcess, &status);
      launched.failure = "the game ended before its own code ran (exit status " + std::to_string(status) + ")";
      return launched;
    }
  }
  std::uint32_t module = 0, error = 0;
  ReadProcessMemory(game.hProcess, at(offsetof(Remote, module)), &module, sizeof module, nullptr);
  ReadProcessMemory(game.hProcess, at(offsetof(Remote, error)), &error, sizeof error, nullptr);
  SetEvent(sent.goOn);
  CloseHandle(sent.goOn);
  launched.dllLoaded = module != 0;
  if (!launched.dllLoaded) launched.failure = "the system refused to load the DLL: " + systemMessage(error);
  return launched;
}

}  // namespace

std::string systemMessage(DWORD error) {
  char text[512] = "";
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                      sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "no words for it";
  return message + " (error " + std::to_string(error) + ")";
}

std::wstring quotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

Launched launchWithTheDll(const Launch& launch) {
  std::wstring commandLine = quotedArgument(launch.game);
  if (!launch.arguments.empty()) commandLine += L" " + launch.arguments;
  const std::wstring folder = folderOf(launch.game);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION game{};
  if (!CreateProcessW(launch.game.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &game))
    return {nullptr, 0, false, "cannot start the game: " + systemMessage(GetLastError())};
  const Sent sent = sendThroughTheLoader(game, launch.dll);
  if (!sent.failure.empty()) {
    // None of the game's code has run: it ends as if it had never been started.
    TerminateProcess(game.hProcess, 1);
    CloseHandle(game.hThread);
    CloseHandle(game.hProcess);
    return {nullptr, 0, false, "cannot make the game load the DLL: " + sent.failure};
  }
  ResumeThread(game.hThread);
  CloseHandle(game.hThread);
  return awaitTheLoad(game, sent);
}

}  // namespace takes
