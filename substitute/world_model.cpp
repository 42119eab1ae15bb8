#include "substitute/world_model.h"

namespace substitute {

CommandOutcome WorldModel::execute(const DecodedCommand&, CommandContext&) { return {}; }

const char16_t* WorldModel::hostText(const char*) const { return u""; }

void WorldModel::endFrame(std::uint32_t) {}

}  // namespace substitute
