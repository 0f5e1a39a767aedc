/*
 * Hands the wait to pc::ReadKey and drops whatever it returns.
 */
#include "common/wait_key.h"

#include "pc/pc.h"

namespace common {

void WaitKey() {
  pc::ReadKey();
}

}  // namespace common
