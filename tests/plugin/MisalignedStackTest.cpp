// The 32-bit module called as another compiler's player calls it: on a stack
// aligned to 4 bytes only. Every entry point the player reaches (the exports,
// the render calls, the window-message call) goes through a thunk that
// misaligns the stack by 4, 8 and 12 bytes before the call.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/Win32Resources.h"
#include "plugin/PluginIds.h"
#include "plugin/TimedLevel.h"
#include "plugin/WmpEffects.h"

// MisalignedCall(function, arguments, count, misalignment): pushes the
// arguments on a stack whose address at the call is misalignment modulo 16,
// calls, and restores the stack whoever pops the arguments.
// StackBeforeCall: the stack address at the call that reached it.
extern "C" uint32_t MisalignedCall(const void* function, const uint32_t* arguments, int32_t count,
                                   int32_t misalignment);
extern "C" uint32_t StackBeforeCall();

asm(R"(
  .text
  .globl _MisalignedCall
_MisalignedCall:
  pushl %ebp
  movl %esp, %ebp
  pushl %esi
  pushl %edi
  pushl %ebx
  movl 8(%ebp), %eax
  movl 12(%ebp), %esi
  movl 16(%ebp), %ecx
  movl 20(%ebp), %edx
  movl %ecx, %edi
  shll $2, %edi
  movl %esp, %ebx
  subl %edi, %ebx
  subl $64, %ebx
  andl $-16, %ebx
  addl %edx, %ebx
  addl %edi, %ebx
  movl %ebx, %esp
1:
  testl %ecx, %ecx
  jz 2f
  decl %ecx
  pushl (%esi,%ecx,4)
  jmp 1b
2:
  call *%eax
  leal -12(%ebp), %esp
  popl %ebx
  popl %edi
  popl %esi
  popl %ebp
  ret

  .globl _StackBeforeCall
_StackBeforeCall:
  leal 4(%esp), %eax
  ret
)");

namespace {

uint32_t Word(const void* pointer) {
  return uint32_t(reinterpret_cast<uintptr_t>(pointer));
}

// The entries of a COM interface, by their place in its table.
enum : int {
  kRelease = 2,
  kCreateInstance = 3,
  kRender = 3,
  kCreate = 15,
  kDestroy = 16,
  kOnWindowMessage = 18,
  kRenderWindowed = 19,
};

const void* Method(const void* object, int index) {
  return (*static_cast<void* const* const*>(object))[index];
}

uint32_t Call(int misalignment, const void* function, std::vector<uint32_t> arguments) {
  return MisalignedCall(function, arguments.data(), int32_t(arguments.size()), misalignment);
}

TEST(MisalignedStack, TheThunkMisalignsTheStack) {
  for (const int misalignment : {4, 8, 12})
    EXPECT_EQ(Call(misalignment, reinterpret_cast<const void*>(&StackBeforeCall), {}) % 16,
              uint32_t(misalignment));
}

TEST(MisalignedStack, ExportsRenderCallsAndWindowMessagesWork) {
  UniqueModule module(LoadLibraryW(L"BC_WMP.x86.dll"));
  ASSERT_TRUE(module) << GetLastError();
  const auto exported = [&](const char* name) {
    return reinterpret_cast<const void*>(GetProcAddress(module.Get(), name));
  };
  const void* getClassObject = exported("DllGetClassObject");
  const void* canUnloadNow = exported("DllCanUnloadNow");
  const void* registerServer = exported("DllRegisterServer");
  const void* unregisterServer = exported("DllUnregisterServer");
  ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);

  UniqueWindow pane(CreateWindowExW(0, L"STATIC", L"pane", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                    nullptr, nullptr, nullptr));
  ASSERT_TRUE(pane);
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  UniqueBitmap bitmap(CreateBitmap(320, 240, 1, 32, nullptr));
  SelectObject(dc.Get(), bitmap.Get());
  RECT rect{0, 0, 320, 240};
  TimedLevel levels{};
  levels.state = play_state;
  for (int i = 0; i < SA_BUFFER_SIZE; ++i)
    levels.waveform[0][i] = levels.waveform[1][i] = uint8_t(128 + i % 64);

  for (const int misalignment : {4, 8, 12}) {
    SCOPED_TRACE(misalignment);
    EXPECT_EQ(Call(misalignment, registerServer, {}), uint32_t(S_OK));

    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        Call(misalignment, getClassObject, {Word(&kClsidBC_WMP), Word(&IID_IClassFactory), Word(&factory)}),
        uint32_t(S_OK));
    IWMPEffects2* effects = nullptr;
    ASSERT_EQ(Call(misalignment, Method(factory, kCreateInstance),
                   {Word(factory), 0, Word(&__uuidof(IWMPEffects2)), Word(&effects)}),
              uint32_t(S_OK));
    Call(misalignment, Method(factory, kRelease), {Word(factory)});

    EXPECT_EQ(Call(misalignment, Method(effects, kCreate), {Word(effects), Word(pane.Get())}),
              uint32_t(S_OK));
    for (int frame = 0; frame < 30; ++frame) {
      EXPECT_EQ(Call(misalignment, Method(effects, kRenderWindowed), {Word(effects), Word(&levels), FALSE}),
                uint32_t(S_OK));
    }
    LRESULT result = 0;
    Call(misalignment, Method(effects, kOnWindowMessage),
         {Word(effects), WM_SIZE, 0, uint32_t(MAKELPARAM(300, 200)), Word(&result)});
    Call(misalignment, Method(effects, kOnWindowMessage), {Word(effects), WM_PAINT, 0, 0, Word(&result)});
    EXPECT_EQ(Call(misalignment, Method(effects, kDestroy), {Word(effects)}), uint32_t(S_OK));
    // Rendering into the player's device context answers as it does on an aligned stack.
    const HRESULT aligned = effects->Render(&levels, dc.Get(), &rect);
    EXPECT_EQ(Call(misalignment, Method(effects, kRender),
                   {Word(effects), Word(&levels), Word(dc.Get()), Word(&rect)}),
              uint32_t(aligned));
    EXPECT_EQ(Call(misalignment, Method(effects, kRelease), {Word(effects)}), 0u);

    EXPECT_EQ(Call(misalignment, canUnloadNow, {}), uint32_t(S_OK));
    EXPECT_EQ(Call(misalignment, unregisterServer, {}), uint32_t(S_OK));
  }
}

}  // namespace
