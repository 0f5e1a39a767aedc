#include "common/wait_key.h"

#include "platform/pc.h"

namespace common {

void WaitKey() {
  pc::ReadKey();
}

}  // namespace common
