// The lease's two readers, side by side: a one-pass reader for the plain form and the document
// reader. LidLease::decode uses both; they are declared here so that tests can compare them.
#pragma once

#include <optional>
#include <string_view>

#include "core/lid/LidLease.hpp"

namespace tarnwick::lease_readers {

/// Reads a plain lease in one pass without building the document: an object whose four members
/// have their types (the percent a JSON integer), other members of any value. Nothing for any
/// other text, valid or not; whatever it reads, readDocument reads as the same lease.
std::optional<LidLease> scanPlain(std::string_view bytes);

/// Parses the whole document and reads the lease from it; throws DecodingError.
LidLease readDocument(std::string_view bytes);

}  // namespace tarnwick::lease_readers
