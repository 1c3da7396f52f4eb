#include "progress/progress_state.h"

#include <memory>
#include <type_traits>

static_assert(std::is_trivially_destructible_v<ProgressStateRecord>);

ProgressStateRecord Progress;

void ResetProgressState() {
  // Rebuilt in place: the record is too large for a temporary on the stack.
  std::destroy_at(&Progress);
  std::construct_at(&Progress);
}
