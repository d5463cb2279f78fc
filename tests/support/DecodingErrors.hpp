// Test support: the decoding error that reading a document raises.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "core/base/JsonCoding.hpp"

namespace tarnwick::testing {

/// Parses `document`, runs `read` on it and returns the DecodingError it threw; records a test
/// failure when it threw none.
template <class Read>
DecodingError decodingErrorOf(std::string_view document, Read read) {
  const Json json = parseJson(document);
  try {
    read(JsonValue(json));
  } catch (const DecodingError& error) {
    return error;
  }
  ADD_FAILURE() << "no decoding error for " << document;
  return DecodingError(DecodingError::Kind::dataCorrupted, {}, "");
}

}  // namespace tarnwick::testing
