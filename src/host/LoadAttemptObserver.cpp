/*
 * Keeps one process-wide observer: each scope installs its own and restores the previous one on
 * destruction, so nested scopes stack.
 */
#include "host/LoadAttemptObserver.h"

namespace {

LoadAttemptObserver* gObserver = nullptr;

}  // namespace

ScopedLoadAttemptObserver::ScopedLoadAttemptObserver(LoadAttemptObserver& observer) : mPrevious(gObserver) {
  gObserver = &observer;
}

ScopedLoadAttemptObserver::~ScopedLoadAttemptObserver() {
  gObserver = mPrevious;
}

// Does nothing while no scope is alive.
void ReportLoadAttempt(const BCFileSpec& file, uint32_t error) {
  if (gObserver) gObserver->OnLoadAttempt(file, error);
}
