// Whether a name from the kernel is a decimal number (a process id, a card number, a mount id).
#pragma once

#include <algorithm>
#include <string_view>

namespace tarnwick {

/// True for one or more of the digits 0 to 9 and nothing else.
inline bool isDecimalNumber(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace tarnwick
