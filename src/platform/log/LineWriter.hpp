// One line of a log written in a single write, and the form of a line for the journal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

/// Writes the log line of one message: the program's log function, handed to the code that logs.
using WriteLog = std::function<void(std::string_view message)>;

/// How urgent a log line is, numbered as syslog and the journal number them.
enum class LogPriority { error = 3, warning = 4, info = 6 };

/// Whether `fd` is open on the journal's stream: `journalStream`, the value of the variable
/// JOURNAL_STREAM that systemd sets for a service ("device:inode" in decimal), names the device and
/// inode `fd` is open on. False when `journalStream` is absent or malformed or `fd` is not open.
bool isJournalStream(int fd, const char* journalStream);

/// `message` as a line for the journal's stream: its priority as the prefix "<N>" that the journal
/// reads off each line, the message and a line feed. No time stamp: the journal keeps its own.
std::string journalLine(LogPriority priority, std::string_view message);

/// Writes `line` to `fd` in one write(2), so lines of concurrent writers stay whole. Only an
/// interrupted call is retried; any other failure is dropped and never stops the caller.
void writeLogLine(int fd, std::string_view line);

/// `writeLogLine` on standard error.
void writeLogLine(std::string_view line);

}  // namespace tarnwick
