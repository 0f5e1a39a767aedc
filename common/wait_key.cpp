#include "common/wait_key.h"

#include "platform/pc.h"

void WaitKey() {
  pc::ReadKey();
}
