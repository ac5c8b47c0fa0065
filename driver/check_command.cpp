#include "driver/read_commands.h"

namespace telvorin {

RunOutcome runCheck() {
  return RunOutcome::done;
}

}  // namespace telvorin
