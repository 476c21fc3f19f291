// Turns a picture that the player serves under a URL, which no engine can
// open, into a file of our own. The track update asks through this, so its
// choices can be tested without a network or a disk.
#pragma once

#include "text/UtilStr.h"

class PictureCopier {
 public:
  virtual ~PictureCopier() = default;
  // True with the new file's UTF-8 path; false, with no file left, when
  // the picture cannot be read or stored.
  virtual bool CopyToFile(const char16_t* url, UtilStr* path) = 0;
};
