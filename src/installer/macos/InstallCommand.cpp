// Quoting of the staged paths for the shell and of the command for the administrator statement.
#include "installer/macos/InstallCommand.hpp"

namespace tarnwick {
namespace {

std::string replacingAll(std::string_view text, char what, std::string_view with) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c == what) {
      result += with;
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace

std::string singleQuoted(std::string_view text) {
  // Built by appending: GCC 12 at -O3 misreads the prepending operator+ as an overlapping copy.
  std::string quoted = "'";
  quoted += replacingAll(text, '\'', "'\\''");
  quoted += '\'';
  return quoted;
}

std::string shellCommand(const Staging& staging, bool remove) {
  const std::string script = singleQuoted(staging.script.string());
  if (remove) return "/bin/bash " + script + " --remove";
  return "BINARY=" + singleQuoted(staging.binary.string()) +
         " LID_APP=" + singleQuoted(staging.app.string()) + " /bin/bash " + script;
}

std::string statementEscaped(std::string_view text) {
  return replacingAll(replacingAll(text, '\\', "\\\\"), '"', "\\\"");
}

std::string administratorStatement(std::string_view command) {
  return "do shell script \"" + statementEscaped(command) + "\" with administrator privileges";
}

}  // namespace tarnwick
