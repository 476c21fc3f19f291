// Turns a picture that the player serves under a URL, which no engine can
// open, into a file of our own. The track update asks through this, so its
// choices can be tested without a network or a disk.
#pragma once

#include "text/UtilStr.h"

class PictureCopier {
 public:
  enum class Copy {
    kNone,     // no file, and none coming: the picture cannot be read or stored
    kDone,     // the file's UTF-8 path is given
    kPending,  // a read goes on; its end reaches the copier's owner later
  };

  virtual ~PictureCopier() = default;
  virtual Copy CopyToFile(const char16_t* url, UtilStr* path) = 0;
};
