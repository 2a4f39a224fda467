// The program's random generator: RAND draws from it, RANDOMIZA seeds it
// from the clock. Until seeded it starts from a fixed state.
#pragma once

#include <random>

namespace zentril {

std::mt19937& randomGenerator();

}  // namespace zentril
