// Line-wise edits of INI text: groups by their header lines, keys by the text before "=".
#include "companion/IniText.hpp"

#include <vector>

namespace tarnwick {
namespace {

/// One line of the text: where it starts and ends, its newline excluded.
struct Line {
  std::size_t start;
  std::size_t end;
  /// Whether a newline follows it.
  bool newline;
};

std::vector<Line> linesOf(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({start, text.size(), false});
      break;
    }
    lines.push_back({start, end, true});
    start = end + 1;
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/// Where a group is: its header's line, the line after its last (the next header's, or the end),
/// its key's line when it has one, and its last line that is not blank.
struct Group {
  std::size_t header;
  std::size_t end;
  std::optional<std::size_t> key;
  std::size_t lastFilled;
  /// Whether a line other than the header and the key's is not blank.
  bool othersFilled = false;
};

std::optional<Group> findGroup(std::string_view text, const std::vector<Line>& lines,
                               std::string_view header, std::string_view key) {
  std::optional<Group> group;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line =
        trimmed(text.substr(lines[i].start, lines[i].end - lines[i].start));
    if (line.starts_with('[')) {
      if (group) {
        group->end = i;
        return group;
      }
      if (line == header) group = Group{i, lines.size(), std::nullopt, i};
      continue;
    }
    if (!group || line.empty()) continue;
    group->lastFilled = i;
    const std::size_t equals = line.find('=');
    if (!group->key && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == key)
      group->key = i;
    else
      group->othersFilled = true;
  }
  return group;
}

std::string keyLine(std::string_view key, const std::string& value) {
  return std::string(key) + "=" + value;
}

}  // namespace

std::optional<std::string> iniValue(std::string_view text, std::string_view header,
                                    std::string_view key) {
  const std::vector<Line> lines = linesOf(text);
  const std::optional<Group> group = findGroup(text, lines, header, key);
  if (!group || !group->key) return std::nullopt;
  const Line& line = lines[*group->key];
  const std::string_view content = text.substr(line.start, line.end - line.start);
  return std::string(trimmed(content.substr(content.find('=') + 1)));
}

bool hasIniGroup(std::string_view text, std::string_view header) {
  const std::vector<Line> lines = linesOf(text);
  return findGroup(text, lines, header, {}).has_value();
}

std::string withIniValue(std::string_view text, std::string_view header, std::string_view key,
                         const std::optional<std::string>& value) {
  const std::vector<Line> lines = linesOf(text);
  const std::optional<Group> group = findGroup(text, lines, header, key);
  std::string out(text);
  if (value) {
    if (group && group->key) {
      // Only the value is rewritten: the key and the spaces around "=" stay as they were.
      const Line& line = lines[*group->key];
      const std::string_view content = text.substr(line.start, line.end - line.start);
      std::size_t from = content.find('=') + 1;
      while (from < content.size() && (content[from] == ' ' || content[from] == '\t')) ++from;
      std::size_t to = content.size();
      while (to > from &&
             (content[to - 1] == ' ' || content[to - 1] == '\t' || content[to - 1] == '\r'))
        --to;
      return out.replace(line.start + from, to - from, *value);
    }
    if (group) {
      const Line& after = lines[group->lastFilled];
      const std::string added = keyLine(key, *value) + "\n";
      if (after.newline) return out.insert(after.end + 1, added);
      return out.insert(after.end, "\n" + added);
    }
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    if (!out.empty()) out += '\n';
    return out + std::string(header) + "\n" + keyLine(key, *value) + "\n";
  }
  if (!group || !group->key) return out;
  const Line& line = lines[*group->key];
  if (group->othersFilled) {
    const std::size_t end = line.newline ? line.end + 1 : line.end;
    return out.erase(line.start, end - line.start);
  }
  // The group holds nothing else: it goes, and the blank line that set it apart.
  std::size_t start = lines[group->header].start;
  if (group->header > 0) {
    const Line& before = lines[group->header - 1];
    if (trimmed(text.substr(before.start, before.end - before.start)).empty()) start = before.start;
  }
  const std::size_t end = group->end < lines.size() ? lines[group->end].start : text.size();
  return out.erase(start, end - start);
}

}  // namespace tarnwick
