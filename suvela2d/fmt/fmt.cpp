#include "suvela2d/fmt/fmt.hpp"

namespace sv {

namespace {
// Per thread: each thread loads and writes with its own mode.
thread_local bool isLoadingSVP_ = false;
}  // namespace

bool svIsSVPMode() { return isLoadingSVP_; }
void svSetSVPMode(bool svp) { isLoadingSVP_ = svp; }

}  // namespace sv
