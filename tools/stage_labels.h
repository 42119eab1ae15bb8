#pragma once
// The map's labels for the stage's actors and cars, read from the stage thread's state: the
// simulator runs the system in its own process, so it can ask the stage what each slot holds.
#include <string>

#include "substitute/world_model.h"

namespace tools {

// "group G ped P", "the dummy", "car 1" or "car 2" for an entity in a stage slot, else "". Call it
// only while no script thread holds the turn (between the host's frames).
std::string stageLabel(const substitute::Path& path);

}  // namespace tools
