// The helper program's log: one line per message on standard error, time-stamped, or in the
// journal's form when standard error is the journal.
#pragma once

#include <string>
#include <string_view>

#include "core/base/Time.hpp"
#include "platform/log/LineWriter.hpp"

namespace tarnwick {

/// "[", `now` as YYYY-MM-DDThh:mm:ssZ in UTC, "] ", the message and a line feed.
std::string logLine(Instant now, std::string_view message);

/// How urgent the helper's message is: an error when the mode gives up ("…; not starting"), a
/// warning when something it tried failed (a message that begins "cannot ", "could not " or
/// "lease at ", the lease file that cannot be read), otherwise information.
LogPriority logPriority(std::string_view message);

/// Writes the line for `message` to standard error in one write: in the journal's form when
/// standard error is the journal's stream (JOURNAL_STREAM names it), otherwise time-stamped at the
/// current time. A failed write is dropped; it never stops the caller.
void log(std::string_view message);

/// Writes the journal's line for `message` to `fd`, the journal's stream.
void logToJournal(int fd, std::string_view message);

}  // namespace tarnwick
