#pragma once
#include <string>

namespace lmr {

// File-mask match with * and ?, case-insensitive (ASCII); no bracket sets.
bool MatchesMask(const std::string& text, const std::string& mask);
// Equal ignoring case, or a match of the mask.
bool MatchesMaskOrText(const std::string& text, const std::string& maskOrText);

}  // namespace lmr
