// The warning a complete run ends with when calls are left missing: it
// repeats the figure of the report's "Missing remaining" line.
#ifndef TOLVANE_TESTS_SUPPORT_MISSING_WARNING_SUPPORT_H
#define TOLVANE_TESTS_SUPPORT_MISSING_WARNING_SUPPORT_H

#include <string>

namespace tolvane_test {

// The warning with `figure` as the report prints it (" 3.7037%").
inline std::string MissingRemainingWarning(const std::string& figure) {
  return "Warning: Missing remaining after imputation   : " + figure + "\n\n";
}

// The figure of the "Missing remaining" line in a run's standard output or
// report, "" when there is no such line.
inline std::string MissingRemainingFigure(const std::string& out) {
  const std::string label = "\nMissing remaining                   : ";
  const size_t at = out.find(label);
  if (at == std::string::npos) return "";
  const size_t from = at + label.size();
  return out.substr(from, out.find('\n', from) - from);
}

// What a run whose standard output is `out` says about calls left missing:
// the warning, or nothing when its report shows none left.
inline std::string MissingRemainingWarningOf(const std::string& out) {
  const std::string figure = MissingRemainingFigure(out);
  return figure.empty() || figure == " 0.0000%" ? "" : MissingRemainingWarning(figure);
}

}  // namespace tolvane_test

#endif  // TOLVANE_TESTS_SUPPORT_MISSING_WARNING_SUPPORT_H
