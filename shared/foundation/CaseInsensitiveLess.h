#pragma once
#include <strings.h>

#include <string>

namespace lmr {

// Orders names ignoring ASCII letter case (dictionaries whose names compare ignoring case).
struct TCaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

}  // namespace lmr
