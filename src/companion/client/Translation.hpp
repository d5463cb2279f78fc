// The person's language for the command's and the service's texts: gettext catalogues of the
// "tarnwick" domain, looked up only once a program asks for it, so that library code and its tests
// speak English whatever the environment says.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnwick {

/// Turns translation on for this process: LANGUAGE, LC_ALL, LC_MESSAGES and LANG choose the
/// catalogue, found under TARNWICK_LOCALEDIR when that is set, else where the package installs
/// them. The process's own locale stays "C": only these texts and the times `localTimeText` writes
/// follow the person's, never log lines, numbers in JSON or the system's error messages.
void translateTexts();

/// `english`, marked for the catalogue where it is written, for a constant that tr() translates
/// where it is shown.
constexpr const char* forCatalogue(const char* english) {
  return english;
}

/// `english` in the person's language; `english` itself until translateTexts() is called, or
/// where the catalogue has no text for it.
const char* tr(const char* english);

/// The form of `singular`/`plural` that the person's language uses for `count`.
const char* trCount(const char* singular, const char* plural, unsigned long count);

/// While one lives, tr() and trCount() on this thread give the English texts: for what scripts
/// read, such as a sentence inside the JSON form.
class InEnglish {
 public:
  InEnglish();
  ~InEnglish();
  InEnglish(const InEnglish&) = delete;
  InEnglish& operator=(const InEnglish&) = delete;

 private:
  bool before_;
};

/// `pattern` with its placeholders filled: "%s" takes the next value, "%2$s" the second, and "%%"
/// is a percent sign. Catalogues may reorder the placeholders; a placeholder without a value
/// reads as empty.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

/// strftime's `format` of the local time `local` in the person's LC_TIME (weekday names, once
/// translateTexts() was called), else in the "C" locale's.
std::string localTimeText(const char* format, const struct tm& local);

}  // namespace tarnwick
