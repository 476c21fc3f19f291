// Lets a diagnostic program watch each LoadLibraryW attempt of DynamicLibrary
// (the file tried and its error), so it can explain a failed load in the
// words of the system. The plug-in itself never sets an observer.
#pragma once

#include <cstdint>

class BCFileSpec;

class LoadAttemptObserver {
 public:
  virtual ~LoadAttemptObserver() = default;
  // error: GetLastError of the attempt, 0 when the file loaded.
  virtual void OnLoadAttempt(const BCFileSpec& file, uint32_t error) = 0;
};

// Watches the loads of the calling program while it lives. Not for threads
// that load libraries at the same time.
class ScopedLoadAttemptObserver {
 public:
  explicit ScopedLoadAttemptObserver(LoadAttemptObserver& observer);
  ScopedLoadAttemptObserver(const ScopedLoadAttemptObserver&) = delete;
  ScopedLoadAttemptObserver& operator=(const ScopedLoadAttemptObserver&) = delete;
  ~ScopedLoadAttemptObserver();

 private:
  LoadAttemptObserver* mPrevious;
};

void ReportLoadAttempt(const BCFileSpec& file, uint32_t error);
