#include "LmrMask.h"

#include <cctype>

namespace lmr {
namespace {
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
}  // namespace

bool MatchesMask(const std::string& text, const std::string& mask) {
  // Iterative glob with single backtrack point for '*'.
  size_t t = 0, m = 0, starM = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && Lower(mask[m]) == Lower(text[t])))) {
      ++t;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starT = t;
    } else if (starM != std::string::npos) {
      m = starM + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool MatchesMaskOrText(const std::string& text, const std::string& maskOrText) {
  if (text.size() == maskOrText.size()) {
    bool eq = true;
    for (size_t i = 0; i < text.size() && eq; ++i) eq = Lower(text[i]) == Lower(maskOrText[i]);
    if (eq) return true;
  }
  return MatchesMask(text, maskOrText);
}

}  // namespace lmr
