#include "substitute/world_model.h"

#include <unordered_map>
#include <utility>

#include "commands/command_table.h"
#include "substitute/world_call.h"

namespace substitute {

using lumaset::Cmd;

// The opcode dispatch: one row for each row of the command table. 0x0001 and 0x00D7 never reach
// the world (the interpreter carries them out itself), and 0x04BB stands twice in the table.
struct WorldDispatch {
  struct Row {
    Cmd command;
    WorldModel::Handler handler;
  };
  using W = WorldModel;
  static constexpr Row kRows[] = {
      {Cmd::requestModel, &W::requestModel},
      {Cmd::loadRequestedModels, &W::loadRequestedModels},
      {Cmd::isModelLoaded, &W::isModelLoaded},
      {Cmd::requestSpecialModel, &W::requestSpecialModel},
      {Cmd::releaseModel, &W::releaseModel},
  };

  static WorldModel::Handler handlerFor(std::uint16_t opcode) {
    static const std::unordered_map<std::uint16_t, WorldModel::Handler> index = [] {
      std::unordered_map<std::uint16_t, WorldModel::Handler> table;
      for (const Row& row : kRows) table.emplace(lumaset::command(row.command).opcode, row.handler);
      return table;
    }();
    const auto found = index.find(opcode);
    return found == index.end() ? nullptr : found->second;
  }
};

WorldModel::WorldModel(const HostOptions& options) : options_(options) {}

CommandOutcome WorldModel::execute(const DecodedCommand& command, CommandContext& context) {
  clock_ = context.now();
  Call call(command, context);
  const Handler handler = WorldDispatch::handlerFor(command.info->opcode);
  if (handler == nullptr) return {};
  return (this->*handler)(call);
}

void WorldModel::warn(std::string message) { warnings_.push_back({clock_, std::move(message)}); }

// ---- Models ----------------------------------------------------------------------------------
//
// A requested model starts loading with the next load command and is loaded once that many frames
// have ended. The host's models:
//   1 to 106     people
//   109 to 129   the special models of slots 1 to 21 (108 + slot), while their slot holds a name
//   130 to 236   vehicles
//   237 to 299   other things the host carries
// World objects also take the negative models of the host's fixed objects.

namespace {
constexpr std::int32_t kSpecialBase = 108;
constexpr std::int32_t kSpecialSlots = 21;

struct ModelRange {
  std::int32_t first, last;
};
constexpr ModelRange kPeople{1, 106};
constexpr ModelRange kVehicles{130, 236};
constexpr ModelRange kThings{237, 299};

constexpr bool within(ModelRange range, std::int32_t model) { return model >= range.first && model <= range.last; }
constexpr bool isSpecialModel(std::int32_t model) {
  return model > kSpecialBase && model <= kSpecialBase + kSpecialSlots;
}
}  // namespace

bool WorldModel::checkModel(Call& call, std::int32_t model) {
  if (within(kPeople, model) || within(kVehicles, model) || within(kThings, model)) return true;
  if (isSpecialModel(model) && specialSlots_.count(model - kSpecialBase) != 0) return true;
  warn(std::string(call.commandName()) + ": unknown model " + std::to_string(model));
  return false;
}

void WorldModel::requestLoad(std::int32_t model) {
  if (loaded_.count(model) != 0 || loading_.count(model) != 0) return;
  requested_.insert(model);
}

CommandOutcome WorldModel::requestModel(Call& call) {
  const std::int32_t model = call.integer(0);
  if (!checkModel(call, model)) return {};
  requestLoad(model);
  return {{}, "model " + std::to_string(model) + " requested"};
}

CommandOutcome WorldModel::loadRequestedModels(Call&) {
  if (requested_.empty()) return {};
  std::string list;
  for (const std::int32_t model : requested_) {
    list += (list.empty() ? "" : ", ") + std::to_string(model);
    if (options_.modelLoadFrames == 0) {
      loaded_.insert(model);
    } else {
      loading_[model] = options_.modelLoadFrames;
    }
  }
  requested_.clear();
  return {{}, "loading models " + list};
}

CommandOutcome WorldModel::isModelLoaded(Call& call) {
  const std::int32_t model = call.integer(0);
  const bool loaded = loaded_.count(model) != 0;
  return {loaded, "model " + std::to_string(model) + (loaded ? " is loaded" : " is not loaded")};
}

// A slot given a new name loads afresh; the same name again changes nothing.
CommandOutcome WorldModel::requestSpecialModel(Call& call) {
  const std::int32_t slot = call.integer(0);
  const std::string name = call.name(1);
  if (slot < 1 || slot > kSpecialSlots) {
    warn(std::string(call.commandName()) + ": no special-model slot " + std::to_string(slot));
    return {};
  }
  const std::int32_t model = kSpecialBase + slot;
  const auto held = specialSlots_.find(slot);
  if (held == specialSlots_.end() || held->second != name) {
    specialSlots_[slot] = name;
    loaded_.erase(model);
    loading_.erase(model);
  }
  requestLoad(model);
  return {{}, "special model " + name + " requested in slot " + std::to_string(slot)};
}

CommandOutcome WorldModel::releaseModel(Call& call) {
  const std::int32_t model = call.integer(0);
  if (!checkModel(call, model)) return {};
  loaded_.erase(model);
  loading_.erase(model);
  requested_.erase(model);
  return {{}, "model " + std::to_string(model) + " released"};
}

std::optional<std::string> WorldModel::specialModelName(std::int32_t model) const {
  if (!isSpecialModel(model)) return std::nullopt;
  const auto held = specialSlots_.find(model - kSpecialBase);
  if (held == specialSlots_.end()) return std::nullopt;
  return held->second;
}

void WorldModel::endFrame(std::uint32_t now) {
  clock_ = now + options_.frameMs;
  for (auto it = loading_.begin(); it != loading_.end();) {
    if (--it->second != 0) {
      ++it;
      continue;
    }
    loaded_.insert(it->first);
    it = loading_.erase(it);
  }
}

const char16_t* WorldModel::hostText(const char*) const { return u""; }

}  // namespace substitute
