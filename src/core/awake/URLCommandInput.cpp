// Splitting URLs (on Boost.URL) and argument lists into a command's name and query.
#include "core/awake/URLCommandInput.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <charconv>
#include <limits>

namespace tarnwick {
namespace {

// `text` with its percent-escapes decoded; "+" stays "+".
std::string decoded(boost::urls::pct_string_view text) {
  // An escape such as "%41" takes three characters and decodes to one, so equal sizes mean there
  // is nothing to decode.
  if (text.decoded_size() == text.size()) return std::string(text.data(), text.size());
  return text.decode({});
}

std::string lowercased(std::string text) {
  text::lowercase(text);
  return text;
}

}  // namespace

URLQuery::URLQuery(std::initializer_list<std::pair<std::string, std::string>> items)
    : items_(items) {}

const std::string* URLQuery::value(std::string_view name) const {
  // Searching from the back lets the last of several items with an equal name win. The pointer
  // returned refers into this query's own items and must not outlive them.
  for (auto item = items_.rbegin(); item != items_.rend(); ++item)
    if (text::canonicallyEqual(item->first, name)) return &item->second;
  return nullptr;
}

// Compares the values that lookups yield, so item order and values overridden by a later item do
// not count. Both directions are needed, as one alone would accept a query that merely contains
// the other.
bool operator==(const URLQuery& a, const URLQuery& b) {
  const auto within = [](const URLQuery& x, const URLQuery& y) {
    return std::all_of(x.items_.begin(), x.items_.end(), [&](const auto& item) {
      const std::string* value = y.value(item.first);
      return value != nullptr && text::canonicallyEqual(*value, *x.value(item.first));
    });
  };
  return within(a, b) && within(b, a);
}

std::optional<CommandInput> readURL(std::string_view text) {
  const auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  // The view refers to the characters of `text`, so everything kept in the result is copied into
  // its own strings.
  const boost::urls::url_view& url = *parsed;

  std::optional<CommandInput> input(std::in_place);
  input->scheme = lowercased(std::string(url.scheme()));

  const boost::urls::pct_string_view host = url.encoded_host();
  if (url.has_authority() && !host.empty()) {
    input->name = lowercased(decoded(host));
  } else {
    for (std::string segment : url.segments()) {
      // Segments arrive decoded, so "%2F" appears as "/" and is passed over like an empty one.
      if (segment.empty() || segment == "/") continue;
      input->name = lowercased(std::move(segment));
      break;
    }
  }

  // An empty query holds no item with "=". Skipping it also keeps clear of Boost.URL 1.81, whose
  // parameter iterator reads past the end of an empty query that a fragment follows ("?#").
  if (url.has_query() && !url.encoded_query().empty()) {
    // Items are split while still encoded, so an escaped "&" or "=" stays within its key or value.
    // Keys are lowercased but values keep their case, and an item without "=" is dropped.
    const auto params = url.encoded_params();
    input->query.reserve(params.size());
    for (const auto& item : params)
      if (item.has_value) input->query.set(lowercased(decoded(item.key)), decoded(item.value));
  }
  return input;
}

CommandInput readArguments(const std::vector<std::string>& arguments) {
  CommandInput input;
  input.query.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    if (!argument.starts_with("--")) continue;
    const std::string_view body = std::string_view(argument).substr(2);
    // Only the first "=" splits, so "--key=a=b" has the value "a=b". Later flags without "=" are
    // ignored once a name is set; a bare "--" leaves it empty, so the next such flag can still
    // supply it.
    if (const auto equals = body.find('='); equals != std::string_view::npos) {
      input.query.set(text::lowercased(body.substr(0, equals)),
                      std::string(body.substr(equals + 1)));
    } else if (input.name.empty()) {
      input.name = text::lowercased(body);
    }
  }
  return input;
}

std::optional<std::int64_t> integerText(std::string_view text) {
  std::string_view digits = text;
  // Only one sign is taken off, so "+-5" fails the digit check.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // from_chars reads a leading "-" but not a "+"; the digits alone were checked above.
  const std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Overflow is an error here, not a clamp: "9223372036854775808" gives nothing, while the same
  // digits after "-" just fit.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::int64_t totalSeconds(std::int64_t hours, std::int64_t minutes) {
  // 128 bits hold |hours| × 3600 + |minutes| × 60 < 2^76 without overflow.
  __extension__ using Wide = __int128;
  // For example, 2 hours and 30 minutes give 7200 + 1800 = 9000, and 1 hour with -60 minutes gives
  // 0.
  const Wide total = Wide{hours} * 3600 + Wide{minutes} * 60;
  constexpr Wide lowest = std::numeric_limits<std::int64_t>::min();
  constexpr Wide highest = std::numeric_limits<std::int64_t>::max();
  // Clamping has to happen in the wide type, before the cast could lose the high bits.
  return static_cast<std::int64_t>(std::clamp(total, lowest, highest));
}

}  // namespace tarnwick
