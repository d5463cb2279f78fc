// The raw input of a command: its name and query read from a URL or from command-line arguments,
// and the strict integer texts of its query values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/Text.hpp"

namespace tarnwick {

/// Query names, lower-cased by the readers, to values as written. Names compare by canonical
/// equivalence, and storing a name again replaces its value. Items are appended and a lookup takes
/// the last match, so reading a query costs one append per item however long the query is.
class URLQuery {
 public:
  URLQuery() = default;
  /// Stores the pairs in order.
  URLQuery(std::initializer_list<std::pair<std::string, std::string>> items);

  void set(std::string name, std::string value) {
    items_.emplace_back(std::move(name), std::move(value));
  }
  /// Makes room for `count` items.
  void reserve(std::size_t count) { items_.reserve(count); }
  /// Every pair in the order stored, replaced ones included.
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }
  /// The value stored last under `name`, or nothing.
  const std::string* value(std::string_view name) const;

  /// The same names with the same values, whatever the order and the replaced values.
  friend bool operator==(const URLQuery& a, const URLQuery& b);

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

/// A command as written, before its name is looked up.
struct CommandInput {
  std::string scheme;  ///< lower-cased; empty for command-line arguments
  std::string name;    ///< lower-cased; may be empty
  URLQuery query;

  friend bool operator==(const CommandInput&, const CommandInput&) = default;
};

/// Reads an absolute URL (RFC 3986). The name is the host; when the URL has no host or an empty
/// one ("tarnwick:activate", "tarnwick:///activate") it is the first non-empty path segment.
/// Query items are percent-decoded ("+" stays "+"); items without "=" are skipped; a later item
/// replaces an earlier one of the same lower-cased name. Nothing when `text` is not such a URL.
std::optional<CommandInput> readURL(std::string_view text);

/// Reads "--name" and "--key=value" flags in any order; other texts are ignored. The first flag
/// without "=" names the command; a later "--key=" replaces an earlier one. The scheme is empty.
CommandInput readArguments(const std::vector<std::string>& arguments);

/// The value of an integer text: one optional "+" or "-", then one or more ASCII digits and
/// nothing else, fitting a signed 64-bit integer. Nothing for any other text.
std::optional<std::int64_t> integerText(std::string_view text);

/// hours × 3600 + minutes × 60 computed exactly, then clamped to the signed 64-bit range, so that
/// no pair of values overflows and a sum that returns into range stays exact.
std::int64_t totalSeconds(std::int64_t hours, std::int64_t minutes);

}  // namespace tarnwick
