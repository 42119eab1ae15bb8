#pragma once
// The ways a host ends a run in the fault tests, and a table's points under each of them.
#include <iterator>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "substitute/substitute_host.h"

namespace fault_testing {

// How the host ends the run.
enum class Fault { freshStart, shutdownThenFreshStart, shutdownAndFreshStartInOneFrame };
inline constexpr Fault kFaults[] = {Fault::freshStart, Fault::shutdownThenFreshStart,
                                    Fault::shutdownAndFreshStartInOneFrame};
inline constexpr const char* kFaultNames[] = {"FreshStart", "ShutdownThenFreshStart",
                                              "ShutdownAndFreshStartInOneFrame"};
static_assert(std::size(kFaults) == std::size(kFaultNames));

// One point of a table (anything with a name), under one fault.
template <typename Point>
struct FaultAt {
  const Point* point;
  Fault fault;
};

template <typename Point>
std::string nameOf(const FaultAt<Point>& c) {
  return std::string(c.point->name) + "_" + kFaultNames[static_cast<int>(c.fault)];
}

template <typename Point>
void PrintTo(const FaultAt<Point>& c, std::ostream* out) {
  *out << nameOf(c);
}

// Every point of the table under every fault.
template <typename Points>
auto everyFaultAt(const Points& points) {
  using Point = std::remove_cvref_t<decltype(*std::begin(points))>;
  std::vector<FaultAt<Point>> cases;
  for (const Point& point : points)
    for (Fault fault : kFaults) cases.push_back({&point, fault});
  return cases;
}

// Ends the run as the fault says and begins the next. A shutdown that holds runs the host on for
// a second, handed to expectNothingIssuedDuring, which checks that every step of it is swallowed.
template <typename ExpectNothingIssuedDuring>
void applyFault(substitute::SubstituteHost& host, Fault fault, ExpectNothingIssuedDuring expectNothingIssuedDuring) {
  if (fault != Fault::freshStart) {
    host.shutdown();
    if (fault == Fault::shutdownThenFreshStart)
      expectNothingIssuedDuring([&host] { host.runUntil(host.now() + 1000); });
  }
  host.freshStart();
}

}  // namespace fault_testing
