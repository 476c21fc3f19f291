// HandleWindowMessage and the engine's 'GetS' round trip run on every input
// message and every frame: they must not allocate. Every operator new of
// this program and every string block is counted while the host works.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "HostTestSupport.h"
#include "host/EngineHost.h"
#include "runtime/ResultCodes.h"
#include "text/UtilStr.h"

namespace {

// Both are thread_local, so only allocations made on the test's own thread while counting is on
// add to the count.
thread_local bool tCounting = false;
thread_local int tAllocations = 0;

// Every throwing operator new goes through here. A zero size becomes 1 so malloc still returns a
// distinct block, and a null from malloc becomes std::bad_alloc, as the throwing forms require.
void* CountedAllocate(size_t size) {
  if (tCounting) ++tAllocations;
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(size_t size) {
  return CountedAllocate(size);
}
void* operator new[](size_t size) {
  return CountedAllocate(size);
}
// The nothrow forms count the same way but hand a null from malloc straight back instead of
// throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (tCounting) ++tAllocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  if (tCounting) ++tAllocations;
  return std::malloc(size ? size : 1);
}
// The deletes only free: releases are not counted, so freeing memory inside the loop never fails
// the test.
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
  std::free(block);
}

namespace {

using host_test::HostWindow;
using host_test::LoadedTestEngine;
using host_test::Releaser;

// Counts string blocks too: they do not go through operator new.
class CountedStringBlocks {
 public:
  // The replacement is a captureless lambda so that it converts to the plain function pointer the
  // allocator slot holds. Having no capture, it reaches the saved allocator through the static
  // sOriginal. mOriginal keeps the same pointer for the destructor, which puts it back.
  CountedStringBlocks() : mOriginal(DefaultBlockAllocator().allocate) {
    sOriginal = mOriginal;
    DefaultBlockAllocator().allocate = [](int64_t bytes) {
      if (tCounting) ++tAllocations;
      return sOriginal(bytes);
    };
  }
  ~CountedStringBlocks() { DefaultBlockAllocator().allocate = mOriginal; }
  CountedStringBlocks(const CountedStringBlocks&) = delete;
  CountedStringBlocks& operator=(const CountedStringBlocks&) = delete;

 private:
  static inline void* (*sOriginal)(int64_t) = nullptr;
  void* (*mOriginal)(int64_t);
};

// Answers sample requests the way a player host does: fixed buffers, copies.
class SamplingHost : public EngineHost {
 public:
  // Capacities are clamped to the fixed buffers, 0 to 512 and 0 to 256. The 1024 and 1024 queued
  // by the test therefore become counts of 512 and 256, which the end of the test checks. A null
  // buffer gets a count of 0 and no copy. Copying from member arrays keeps the answer free of any
  // allocation.
  int32_t OnGetSamples(void* data) override {
    auto* request = static_cast<TestEngineSampleRequest*>(data);
    if (!request) return kErrNotHandled;
    const int32_t waveform = std::clamp(request->waveformCapacity, 0, 512);
    const int32_t spectrum = std::clamp(request->spectrumCapacity, 0, 256);
    request->waveformCount = request->waveform.Get() ? waveform : 0;
    request->spectrumCount = request->spectrum.Get() ? spectrum : 0;
    if (request->waveform.Get())
      std::memcpy(request->waveform.Get(), mWaveform, size_t(request->waveformCount) * sizeof(float));
    if (request->spectrum.Get())
      std::memcpy(request->spectrum.Get(), mSpectrum, size_t(request->spectrumCount) * sizeof(float));
    ++mRequests;
    return kOk;
  }

  float mWaveform[512] = {};
  float mSpectrum[256] = {};
  int mRequests = 0;
};

TEST(EngineHostAllocationTest, WindowMessagesAndSampleRequestsAllocateNothing) {
  LoadedTestEngine engine;
  ASSERT_TRUE(engine.IsReady());
  HostWindow window;
  // Hooked after the engine and window exist. Restored when the scope ends, before the window and
  // the engine are destroyed.
  CountedStringBlocks countedBlocks;
  std::unique_ptr<SamplingHost, Releaser<SamplingHost>> host(new SamplingHost);
  host->SetHostParameters("Host=\"Test\"");
  host->SetTrackClientRect(true);
  host->SetMouseBorder(2);
  host->SetEngineTable(engine.Table());
  host->StartEngine();
  host->AttachWindow(window.Get(), 0, 0);
  // kTestEngineEveryStep repeats the sample request on each step, so each pacing message below
  // makes one 'GetS' round trip.
  engine.Control().QueueSampleRequest(1024, 1024, kTestEngineEveryStep);
  // Answering every event as unused drives the host's fallback paths, such as the extra letter
  // event for Ctrl + character.
  engine.Control().SetSendAnswer(kCodeEvent, kErrEventUnused);

  const LPARAM scanCodeA = LPARAM(MapVirtualKeyA('A', MAPVK_VK_TO_VSC)) << 16;
  WINDOWPOS moved{};
  moved.flags = SWP_NOSIZE;
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  // The pacing message appears twice per round; over three rounds that gives the six sample
  // requests checked below. 0xFF88 in the high word of the horizontal wheel is -120 as a 16-bit
  // delta.
  const Message messages[] = {
      {WM_MBUTTONDBLCLK, 0, EngineHost::kPacingMessageParam},
      {WM_KEYDOWN, VK_UP, 0},
      {WM_KEYDOWN, 'A', scanCodeA},
      {WM_CHAR, 1, scanCodeA},
      {WM_KEYUP, 'A', scanCodeA},
      {WM_SYSCHAR, 'f', 0},
      {WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20)},
      {WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 20)},
      {WM_RBUTTONUP, 0, MAKELPARAM(1, 1)},
      {WM_MOUSEWHEEL, WPARAM(30) << 16, MAKELPARAM(300, 300)},
      {WM_MOUSEHWHEEL, WPARAM(0xFF88) << 16, 0},
      {WM_MOUSEMOVE, 0, 0},
      {WM_PAINT, 0, 0},
      {WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&moved)},
      {WM_MBUTTONDBLCLK, 0, EngineHost::kPacingMessageParam},
  };

  // Ctrl is held before counting starts, so WM_CHAR 1 with the scan code of A takes the Ctrl +
  // character path. Changing the key state is kept out of the count.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  // Counting covers only the message loop; the setup above and the checks below may allocate
  // freely.
  tAllocations = 0;
  tCounting = true;
  for (int round = 0; round < 3; ++round) {
    for (const Message& m : messages) {
      bool handled = false;
      host->HandleWindowMessage(m.message, m.wParam, m.lParam, &handled);
    }
  }
  tCounting = false;
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);

  EXPECT_EQ(tAllocations, 0);
  EXPECT_EQ(host->mRequests, 6) << "every pacing message made one sample request";
  int32_t waveformCount = 0, spectrumCount = 0;
  engine.Control().GetLastSamples(nullptr, nullptr, 0, &waveformCount, &spectrumCount);
  EXPECT_EQ(waveformCount, 512);
  EXPECT_EQ(spectrumCount, 256);
}

}  // namespace
