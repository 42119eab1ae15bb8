#include "substitute/world_model.h"

namespace substitute {

std::optional<bool> WorldModel::execute(const DecodedCommand&, CommandContext&) { return std::nullopt; }

const char16_t* WorldModel::hostText(const char*) const { return u""; }

void WorldModel::endFrame(std::uint32_t) {}

}  // namespace substitute
