// What the companion app holds awake: the power-assertion kinds, the user's mode and the policy
// that maps them to a set of assertions.
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string_view>
#include <utility>

#include "core/base/JsonCoding.hpp"
#include "core/base/RawValue.hpp"

namespace tarnwick {

/// Every case of a text-valued enumeration, in declaration order.
template <class E>
constexpr auto allCases() {
  constexpr auto& table = RawValues<E>::table;
  std::array<E, table.size()> cases{};
  for (std::size_t i = 0; i < table.size(); ++i) cases[i] = table[i].first;
  return cases;
}

/// A kind of power assertion; its text is the platform's name for it.
enum class AssertionType {
  preventUserIdleSystemSleep,
  preventUserIdleDisplaySleep,
  preventSystemSleep,
  preventDiskIdle,
};

template <>
struct RawValues<AssertionType> {
  static constexpr std::string_view typeName = "AssertionType";
  static constexpr std::array<std::pair<AssertionType, std::string_view>, 4> table{{
      {AssertionType::preventUserIdleSystemSleep, "PreventUserIdleSystemSleep"},
      {AssertionType::preventUserIdleDisplaySleep, "PreventUserIdleDisplaySleep"},
      {AssertionType::preventSystemSleep, "PreventSystemSleep"},
      {AssertionType::preventDiskIdle, "PreventDiskIdle"},
  }};
};

/// Whether the assertion only takes effect on AC power.
constexpr bool requiresACPower(AssertionType type) {
  return type == AssertionType::preventSystemSleep;
}

/// The user's coarse choice of what stays awake.
enum class AwakeMode { off, systemOnly, systemAndDisplay };

template <>
struct RawValues<AwakeMode> {
  static constexpr std::string_view typeName = "AwakeMode";
  static constexpr std::array<std::pair<AwakeMode, std::string_view>, 3> table{{
      {AwakeMode::off, "off"},
      {AwakeMode::systemOnly, "systemOnly"},
      {AwakeMode::systemAndDisplay, "systemAndDisplay"},
  }};
};

/// The mode as the choice for a manual session: `off` becomes `systemAndDisplay`.
constexpr AwakeMode asSessionChoice(AwakeMode mode) {
  return mode == AwakeMode::off ? AwakeMode::systemAndDisplay : mode;
}

inline Json toJson(AssertionType type) {
  return std::string(rawValue(type));
}
inline Json toJson(AwakeMode mode) {
  return std::string(rawValue(mode));
}

/// A set of assertion kinds, iterated in declaration order.
using AssertionSet = std::set<AssertionType>;

/// What to hold awake: a mode and three switches. `holdScreensaver` is only carried for the
/// caller; it takes no part in the assertion sets.
struct AwakePolicy {
  AwakeMode mode;
  bool preventDiskIdle;
  bool stayAwakeWithDisplayOff;
  bool holdScreensaver;

  /// Mode off and every switch false: nothing held awake.
  static constexpr AwakePolicy off() { return AwakePolicy{AwakeMode::off, false, false, false}; }

  /// The assertions the policy calls for; none when the mode is off.
  AssertionSet assertions() const;
  /// Those of `assertions` that take no effect away from AC power; none on AC power.
  AssertionSet ineffective(bool onACPower) const;

  /// {"mode":…, "preventDiskIdle":…, "stayAwakeWithDisplayOff":…, "holdScreensaver":…}.
  Json toJson() const;
  /// Reads the form above: all four keys required, others ignored. Throws DecodingError.
  static AwakePolicy fromJson(const JsonValue& value);

  friend bool operator==(const AwakePolicy&, const AwakePolicy&) = default;
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::AwakePolicy> {
  std::size_t operator()(const tarnwick::AwakePolicy& policy) const noexcept;
};
