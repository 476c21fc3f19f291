// The media's embedded pictures as the player gives them: not as files, but
// under URLs of the form vnd.ms.wmhtml://localhost/WMP{GUID}.jpg, answered
// inside the player's own process by a namespace handler. Anything outside
// the process (or a plug-in treating the URL as a path) cannot open them.
#pragma once

#include <windows.h>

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
// How a stalled picture's handler takes an abort.
enum class StalledAbort {
  kEnds,     // it reports the abort, and the bind ends
  kIgnored,  // it answers S_OK and does nothing: the bind never ends
};
// A picture URL whose stream delivers firstBytes and then nothing more, and
// never ends, like a server that stopped answering.
std::wstring ServeStalledPicture(std::string firstBytes, std::wstring mimeType,
                                 StalledAbort abort = StalledAbort::kEnds);
// Requests that reached the handler in this process, for any scheme it
// answers, served or not.
long PictureRequestCount();
// Calls the handler refused because they came on another thread than the
// one that registered it.
long WrongThreadPictureCalls();

// Which threads the handler answers.
enum class HandlerThreads {
  kAny,
  // Only the thread that registered it, as an apartment-model object of a
  // player answers: any other gets RPC_E_WRONG_THREAD.
  kRegisteringOnly,
};

// The namespace handler, registered for this process while the object
// lives. COM must be initialised on the thread. alsoAnswered lists more
// schemes ("http", "file") to take over, so a test sees every request for
// them here and none leaves the process; they serve nothing. When it goes,
// binds that a stalled picture still holds are ended, as a player that
// closes ends them.
class PictureNamespace {
 public:
  explicit PictureNamespace(std::vector<std::wstring> alsoAnswered = {},
                            HandlerThreads threads = HandlerThreads::kAny);
  ~PictureNamespace();
  PictureNamespace(const PictureNamespace&) = delete;
  PictureNamespace& operator=(const PictureNamespace&) = delete;

  bool Registered() const { return mRegistered; }

 private:
  bool mRegistered = false;
  std::vector<std::wstring> mSchemes;
};

}  // namespace player_sim
