// Shared pieces of the host tests: the test engine loaded from the test's
// own folder, a host that records its requests, real windows (one routed to
// the host, one on a thread that does not answer), message pumping and
// scratch folders.
#pragma once

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "TestEngineControl.h"
#include "host/EngineHost.h"
#include "platform/Win32Resources.h"
#include "text/WideText.h"

namespace host_test {

// The folder of the running test program, where the build puts every DLL.
inline std::wstring ProgramFolder() {
  wchar_t path[2048];
  const DWORD length = GetModuleFileNameW(nullptr, path, 2048);
  std::wstring folder(path, length);
  return folder.substr(0, folder.rfind(L'\\'));
}

inline std::string ToUtf8(const std::wstring& text) {
  const auto* units = reinterpret_cast<const char16_t*>(text.c_str());
  std::string out(size_t(Utf16ToUtf8(units, int(text.size()), nullptr, 0)), '\0');
  Utf16ToUtf8(units, int(text.size()), out.data(), int(out.size()));
  return out;
}

inline std::wstring CurrentFolder() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(DWORD(folder.size()), folder.data()));
  return folder;
}

// A fresh folder under the temporary folder, removed with its files.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static std::atomic<int> counter{0};
    mPath = std::wstring(temp) + L"bc-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++);
    // Wine reuses process ids: clear what an interrupted run left behind.
    RemoveTree(mPath);
    CreateDirectoryW(mPath.c_str(), nullptr);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() { RemoveTree(mPath); }

  const std::wstring& Path() const { return mPath; }
  std::wstring File(const std::wstring& name) const { return mPath + L"\\" + name; }
  // Copies a DLL of the build into this folder under another name.
  bool CopyFromBuild(const std::wstring& builtName, const std::wstring& name) const {
    return CopyFileW((ProgramFolder() + L"\\" + builtName).c_str(), File(name).c_str(), FALSE) != 0;
  }

  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const UniqueFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (search) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(path);
        } else {
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(search.Get(), &found));
    }
    RemoveDirectoryW(folder.c_str());
  }

 private:
  std::wstring mPath;
};

// TestEngine.dll held by the test itself, with its control exports bound and
// its state reset; the table is the one GetBCVisualAPI hands out.
class LoadedTestEngine {
 public:
  LoadedTestEngine() {
    mModule.Reset(LoadLibraryW((ProgramFolder() + L"\\TestEngine.dll").c_str()));
    if (mModule && mControl.Bind(mModule.Get())) {
      mControl.Reset();
      auto get = reinterpret_cast<GetVisualAPIFn>(
          reinterpret_cast<void*>(GetProcAddress(mModule.Get(), "GetBCVisualAPI")));
      get(kVisualAPIVersion, &mTable, 0);
      mControl.ClearCalls();
    }
  }
  LoadedTestEngine(const LoadedTestEngine&) = delete;
  LoadedTestEngine& operator=(const LoadedTestEngine&) = delete;
  ~LoadedTestEngine() {
    if (mModule) mControl.Reset();
  }

  bool IsReady() const { return mModule && mTable; }
  TestEngineControl& Control() { return mControl; }
  VisualAPI* Table() const { return mTable; }

 private:
  UniqueModule mModule;
  TestEngineControl mControl;
  VisualAPI* mTable = nullptr;
};

// A host that records the requests its specialisation would answer.
class RecordingHost : public EngineHost {
 public:
  struct Request {
    std::string name;
    void* data;
    bool flag;
    DWORD threadId;
  };

  int32_t OnFullScreenRequest(bool wanted) override { return Note("FSHt", nullptr, wanted); }
  int32_t OnGetArt(void* data) override { return Note("GArt", data, false); }
  int32_t OnReleaseArt(void* data) override { return Note("RArt", data, false); }
  int32_t OnGetSamples(void* request) override { return Note("GetS", request, false); }
  void OnFullScreenStarted(bool started) override { Note("FSSt", nullptr, started); }
  void OnFullScreenEnded(bool ended) override { Note("FSEd", nullptr, ended); }

  using EngineHost::NextPacingSleep;

  std::vector<Request> mRequests;
  int32_t mAnswer = 0;

 private:
  int32_t Note(const char* name, void* data, bool flag) {
    mRequests.push_back(Request{name, data, flag, GetCurrentThreadId()});
    return mAnswer;
  }
};

// Drops the test's reference to a shared object at the end of a scope.
template <typename T>
struct Releaser {
  void operator()(T* object) const {
    if (object) object->Release();
  }
};

// A top-level window of the test's thread whose messages go to a host first.
// Hidden unless asked: a shown window takes Wine seconds to destroy without a
// window manager.
class HostWindow {
 public:
  explicit HostWindow(const char* className = "BCHostTestWindow", bool visible = false) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &HostWindow::Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    mWindow.Reset(CreateWindowExA(0, className, "host test", WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                                  10, 10, 320, 240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  ~HostWindow() { Route(nullptr); }

  HWND Get() const { return mWindow.Get(); }
  void Route(EngineHost* host) {
    SetWindowLongPtrA(mWindow.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* host = reinterpret_cast<EngineHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (host) {
      bool handled = false;
      const int64_t result = host->HandleWindowMessage(message, wParam, lParam, &handled);
      if (handled) return LRESULT(result);
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  UniqueWindow mWindow;
};

// A product folder under Program Files, as the installer makes it, whose
// engine.txt names a copy of the test engine; removed with its files.
class InstalledProduct {
 public:
  explicit InstalledProduct(const std::wstring& name) {
    wchar_t programFiles[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programFiles);
    mMaker = std::wstring(programFiles) + L"\\Brightcurrent";
    mFolder = mMaker + L"\\" + name;
  }
  InstalledProduct(const InstalledProduct&) = delete;
  InstalledProduct& operator=(const InstalledProduct&) = delete;
  ~InstalledProduct() {
    ScratchFolder::RemoveTree(mFolder);
    RemoveDirectoryW(mMaker.c_str());
  }

  bool Install() {
    CreateDirectoryW(mMaker.c_str(), nullptr);
    CreateDirectoryW(mFolder.c_str(), nullptr);
    CreateDirectoryW((mFolder + L"\\Resources").c_str(), nullptr);
    CreateDirectoryW((mFolder + L"\\Engine").c_str(), nullptr);
    const std::string text =
        "REVISION = 1\r\nPRODUCT_NAME = \"Test\"\r\nVERSION = 1\r\nLIB = \"Engine\\\\TestEngine.dll\"\r\n";
    {
      const UniqueFile file(CreateFileW((mFolder + L"\\Resources\\engine.txt").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_ALWAYS, 0, nullptr));
      if (!file) return false;
      DWORD written = 0;
      WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr);
    }
    return CopyFileW((ProgramFolder() + L"\\TestEngine.dll").c_str(), LibraryPath().c_str(), FALSE);
  }
  std::wstring LibraryPath() const { return mFolder + L"\\Engine\\TestEngine.dll"; }
  const std::wstring& Folder() const { return mFolder; }

 private:
  std::wstring mMaker;
  std::wstring mFolder;
};

inline std::string UniqueProductName(const char* base) {
  return std::string(base) + "-" + std::to_string(GetCurrentProcessId());
}

// ASCII text only.
inline std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// True once a message sent by another thread waits in this thread's queue.
inline bool WaitForSentMessage() {
  for (int i = 0; i < 2000; ++i) {
    if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) return true;
    Sleep(1);
  }
  return false;
}

// Waits up to ms for object (null: for nothing) while dispatching the thread's
// messages, as the player's thread does once a stop has returned: a thread's
// exit may need this thread (another library's thread detach). True when it
// was signalled.
inline bool WaitPumping(HANDLE object, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  const DWORD count = object ? 1 : 0;
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
    if (MsgWaitForMultipleObjects(count, &object, FALSE, DWORD(end - now), QS_ALLINPUT) == WAIT_OBJECT_0 &&
        object)
      return true;
  }
}

// Dispatches the thread's messages for about ms milliseconds.
inline void PumpMessages(DWORD ms) {
  WaitPumping(nullptr, ms);
}

// Dispatches the thread's messages until done() holds or about ms milliseconds have passed, and
// answers done(): for a count that a loaded machine reaches later, not for a figure of speed.
template <typename Done>
bool PumpMessagesUntil(Done done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    WaitPumping(nullptr, DWORD(end - now < 20 ? end - now : 20));
  }
  return true;
}

// A window whose thread stops answering until released.
class BusyWindowThread {
 public:
  BusyWindowThread() {
    mRelease.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    mReady.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    mThread.Reset(CreateThread(nullptr, 0, &BusyWindowThread::Run, this, 0, nullptr));
    WaitForSingleObject(mReady.Get(), 5000);
  }
  BusyWindowThread(const BusyWindowThread&) = delete;
  BusyWindowThread& operator=(const BusyWindowThread&) = delete;
  ~BusyWindowThread() {
    SetEvent(mRelease.Get());
    WaitForSingleObject(mThread.Get(), 5000);
  }
  HWND Window() const { return mWindow; }

 private:
  static DWORD WINAPI Run(void* context) {
    auto* self = static_cast<BusyWindowThread*>(context);
    self->mWindow = CreateWindowExA(0, "STATIC", "busy", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetEvent(self->mReady.Get());
    WaitForSingleObject(self->mRelease.Get(), INFINITE);
    DestroyWindow(self->mWindow);
    return 0;
  }

  UniqueKernelHandle mRelease;
  UniqueKernelHandle mReady;
  UniqueKernelHandle mThread;
  HWND mWindow = nullptr;
};

}  // namespace host_test
