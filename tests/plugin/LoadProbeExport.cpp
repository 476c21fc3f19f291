// The one export the load probe adds to the product's entry points.
#include <windows.h>

#include "runtime/Trace.h"

extern "C" BOOL WINAPI ProbeTraceSetUpDone() {
  return TraceSetUpDone();
}
