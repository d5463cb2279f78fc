// The shell command that runs the staged install script, and the statement that runs it as root.
#pragma once

#include <string>
#include <string_view>

#include "installer/macos/Staging.hpp"

namespace tarnwick {

/// One shell word that stands for `text` unchanged: `text` between single quotes, with each single
/// quote inside closed, escaped and reopened ('\'').
std::string singleQuoted(std::string_view text);

/// Runs the staged script with /bin/bash: "--remove" for a removal; for an install, BINARY and
/// LID_APP set to the staged helper and bundle copy for that one command.
std::string shellCommand(const Staging& staging, bool remove);

/// `text` escaped for a string literal of the administrator statement: backslashes doubled first,
/// then each double quote preceded by a backslash.
std::string statementEscaped(std::string_view text);

/// `do shell script "<command, escaped>" with administrator privileges`.
std::string administratorStatement(std::string_view command);

}  // namespace tarnwick
