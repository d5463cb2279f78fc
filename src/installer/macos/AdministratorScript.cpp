// Reading and running the administrator statement.
#include "installer/macos/AdministratorScript.hpp"

#include <utility>

namespace tarnwick {
namespace {

constexpr std::string_view statementStart = "do shell script \"";
constexpr std::string_view statementEnd = "\" with administrator privileges";

/// The literal's text, or nothing when it holds an unescaped double quote, an escape other than
/// \\ and \", or a NUL character that no command line can carry.
std::optional<std::string> unescaped(std::string_view literal) {
  std::string result;
  result.reserve(literal.size());
  for (std::size_t i = 0; i < literal.size(); ++i) {
    char c = literal[i];
    if (c == '"' || c == '\0') return std::nullopt;
    if (c == '\\') {
      if (++i == literal.size()) return std::nullopt;
      c = literal[i];
      if (c != '\\' && c != '"') return std::nullopt;
    }
    result += c;
  }
  return result;
}

}  // namespace

std::optional<AdministratorScript> AdministratorScript::prepare(
    std::string_view source, std::filesystem::path elevationProgram) {
  if (source.size() < statementStart.size() + statementEnd.size() ||
      !source.starts_with(statementStart) || !source.ends_with(statementEnd)) {
    return std::nullopt;
  }
  source.remove_prefix(statementStart.size());
  source.remove_suffix(statementEnd.size());
  auto command = unescaped(source);
  if (!command) return std::nullopt;
  return AdministratorScript(std::move(*command), std::move(elevationProgram));
}

ElevatedResult AdministratorScript::execute() const {
  // The mark goes out on a line of its own before the command, so the command keeps its own
  // parsing, positional parameters and exit status.
  static_assert(startedMark.find('\'') == std::string_view::npos, "the mark is quoted whole");
  const std::string script = "printf '%s' '" + std::string(startedMark) + "' >&2\n" + command_;
  return runElevated(elevationProgram_, {"/bin/sh", "-c", script});
}

}  // namespace tarnwick
