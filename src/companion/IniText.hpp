// Reading and changing one key of a settings file in the INI form the desktops write (KDE's
// "[AC][SuspendAndShutdown]" groups, Qt's "[General]"), keeping every other byte as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

/// The value of `key` in the group whose header line is `header` ("[AC][HandleButtonEvents]"),
/// without the spaces around it; nothing when the group or the key is missing.
std::optional<std::string> iniValue(std::string_view text, std::string_view header,
                                    std::string_view key);

/// Whether a group with the header line `header` is there.
bool hasIniGroup(std::string_view text, std::string_view header);

/// `text` with `key` of the group `header` set to `value`, or removed for none, and nothing else
/// changed: the value in the key's own line is rewritten; a new key goes after the group's last
/// line that is not blank; a new group goes at the end after a blank line. Removing the group's
/// only key removes the group, with the blank line before it, so that adding and then removing a
/// key gives `text` back.
std::string withIniValue(std::string_view text, std::string_view header, std::string_view key,
                         const std::optional<std::string>& value);

}  // namespace tarnwick
