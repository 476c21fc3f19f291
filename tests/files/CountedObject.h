// A table value that counts its releases, so the tables' ownership rules
// (and a refused entry's release) show as exact numbers.
#pragma once

#include "runtime/BCObject.h"

class CountedObject : public BCObject {
 public:
  explicit CountedObject(int* releases) : mReleases(releases) {}
  int32_t Release() override {
    ++*mReleases;
    delete this;
    return 0;
  }

 private:
  int* mReleases;
};
