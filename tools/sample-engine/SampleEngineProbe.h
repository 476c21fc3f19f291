// What the sample engine publishes about itself as properties of the window
// it is attached to, so a player (the simulator, the end-to-end tests) can
// report what the engine saw without a channel of its own.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sample_engine {

inline constexpr wchar_t kProbeFrames[] = L"BCSampleEngine.Frames";                  // frames drawn
inline constexpr wchar_t kProbeSampleRequests[] = L"BCSampleEngine.SampleRequests";  // 'GetS' sent
inline constexpr wchar_t kProbeInsetsLeftTop[] =
    L"BCSampleEngine.InsetsLeftTop";  // last 'Nset', by PackInsetPair
inline constexpr wchar_t kProbeInsetsRightBottom[] = L"BCSampleEngine.InsetsRightBottom";
inline constexpr wchar_t kProbeState[] = L"BCSampleEngine.State";  // kProbeState* bits

inline constexpr uintptr_t kProbeStateTrack = 0x1;       // a track title is known
inline constexpr uintptr_t kProbeStateArt = 0x2;         // an album-art picture is shown
inline constexpr uintptr_t kProbeStateFullScreen = 0x4;  // drawing into its full-screen window
inline constexpr uintptr_t kProbeStateInsets = 0x8;      // an 'Nset' record arrived

// Two 16-bit fields, the first in the low bits: a property's value is only
// 32 bits wide in a 32-bit process, so four edges take two properties.
constexpr uint32_t PackInsetPair(int32_t first, int32_t second) {
  return uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16);
}

struct ProbedInsets {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

constexpr ProbedInsets UnpackInsets(uint32_t leftTop, uint32_t rightBottom) {
  return {int32_t(uint16_t(leftTop)), int32_t(uint16_t(leftTop >> 16)), int32_t(uint16_t(rightBottom)),
          int32_t(uint16_t(rightBottom >> 16))};
}

inline uintptr_t ReadProbe(HWND window, const wchar_t* name) {
  return reinterpret_cast<uintptr_t>(GetPropW(window, name));
}

}  // namespace sample_engine
