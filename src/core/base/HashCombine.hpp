// Mixing hashes of a value's parts into one: what every std::hash of a compound type here uses.
#pragma once

#include <cstddef>
#include <functional>

namespace tarnwick {

/// Mixes `value`'s hash into `seed` (the boost recipe, widened to 64 bits).
template <class T>
void hashCombine(std::size_t& seed, const T& value) {
  seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace tarnwick
