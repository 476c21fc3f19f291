// The media's embedded pictures as the player gives them: not as files, but
// under URLs of the form vnd.ms.wmhtml://localhost/WMP{GUID}.jpg, answered
// inside the player's own process by a namespace handler. Anything outside
// the process (or a plug-in treating the URL as a path) cannot open them.
#pragma once

#include <string>
#include <vector>

namespace player_sim {

inline constexpr wchar_t kPictureScheme[] = L"vnd.ms.wmhtml";

// Bytes served from now on under a new picture URL, for the life of the
// process; they need not be an image.
std::wstring ServePicture(std::string bytes, std::wstring mimeType);
// The file's bytes under a new picture URL; empty when it cannot be read.
std::wstring ServePictureFile(const std::wstring& path, std::wstring mimeType);
// A well-formed picture URL that names no picture.
std::wstring UnservedPictureUrl();
// A picture URL whose stream delivers firstBytes and then nothing more, and
// never ends, like a server that stopped answering; only an abort ends it.
std::wstring ServeStalledPicture(std::string firstBytes, std::wstring mimeType);
// Requests that reached the handler in this process, for any scheme it
// answers, served or not.
long PictureRequestCount();

// The namespace handler, registered for this process while the object
// lives. COM must be initialised on the thread. alsoAnswered lists more
// schemes ("http", "file") to take over, so a test sees every request for
// them here and none leaves the process; they serve nothing.
class PictureNamespace {
 public:
  explicit PictureNamespace(std::vector<std::wstring> alsoAnswered = {});
  ~PictureNamespace();
  PictureNamespace(const PictureNamespace&) = delete;
  PictureNamespace& operator=(const PictureNamespace&) = delete;

  bool Registered() const { return mRegistered; }

 private:
  bool mRegistered = false;
  std::vector<std::wstring> mSchemes;
};

}  // namespace player_sim
