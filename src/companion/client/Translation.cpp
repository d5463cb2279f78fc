// gettext's lookups in a locale of their own, so that the process's locale stays "C".
#include "companion/client/Translation.hpp"

#include <langinfo.h>
#include <libintl.h>
#include <locale.h>
#include <time.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tarnwick {
namespace {

constexpr const char* kDomain = "tarnwick";

/// The person's messages and time locale once translateTexts() made it; (locale_t)0 before.
locale_t personsLocale = nullptr;

/// Set while an InEnglish lives on this thread.
thread_local bool english = false;

/// Runs `lookup` with the person's locale as the thread's, which gettext follows.
template <typename Lookup>
const char* inPersonsLocale(Lookup lookup) {
  const locale_t previous = ::uselocale(personsLocale);
  const char* text = lookup();
  ::uselocale(previous);
  return text;
}

}  // namespace

void translateTexts() {
  if (personsLocale) return;
  // A locale the environment names but the machine lacks gives way to "C.UTF-8". gettext passes
  // over LANGUAGE in the "C" locale, for fear of its ASCII; the catalogues' texts come out as UTF-8
  // here whatever the codeset, so LANGUAGE alone chooses the language too.
  constexpr int kMask = LC_MESSAGES_MASK | LC_CTYPE_MASK | LC_TIME_MASK;
  personsLocale = ::newlocale(kMask, "", nullptr);
  if (!personsLocale) personsLocale = ::newlocale(kMask, "C.UTF-8", nullptr);
  if (!personsLocale) return;
  const char* language = std::getenv("LANGUAGE");
  const std::string_view messages = ::nl_langinfo_l(_NL_LOCALE_NAME(LC_MESSAGES), personsLocale);
  if (language && *language && (messages == "C" || messages == "POSIX"))
    if (const locale_t widened =
            ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "C.UTF-8", personsLocale))
      personsLocale = widened;
  const char* folder = std::getenv("TARNWICK_LOCALEDIR");
  ::bindtextdomain(kDomain, folder && *folder ? folder : TARNWICK_LOCALEDIR);
  ::bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* tr(const char* text) {
  if (!personsLocale || english) return text;
  return inPersonsLocale([text] { return ::dgettext(kDomain, text); });
}

const char* trCount(const char* singular, const char* plural, unsigned long count) {
  if (!personsLocale || english) return count == 1 ? singular : plural;
  return inPersonsLocale([&] { return ::dngettext(kDomain, singular, plural, count); });
}

InEnglish::InEnglish() : before_(english) {
  english = true;
}
InEnglish::~InEnglish() {
  english = before_;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  text.reserve(pattern.size() + 32);
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    // "%s", or "%N$s" with N counted from 1.
    std::size_t index = next;
    std::size_t end = i + 1;
    if (pattern[end] >= '1' && pattern[end] <= '9') {
      std::size_t number = 0;
      while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9')
        number = number * 10 + static_cast<std::size_t>(pattern[end++] - '0');
      if (end + 1 < pattern.size() && pattern[end] == '$' && pattern[end + 1] == 's') {
        index = number - 1;
        end += 1;
      } else {
        text += pattern[i];
        continue;
      }
    } else if (pattern[end] != 's') {
      text += pattern[i];
      continue;
    } else {
      ++next;
    }
    if (index < values.size()) text += *(values.begin() + index);
    i = end;
  }
  return text;
}

std::string localTimeText(const char* format, const struct tm& local) {
  std::array<char, 128> text{};
  const std::size_t length =
      personsLocale ? ::strftime_l(text.data(), text.size(), format, &local, personsLocale)
                    : ::strftime(text.data(), text.size(), format, &local);
  return std::string(text.data(), length);
}

}  // namespace tarnwick
