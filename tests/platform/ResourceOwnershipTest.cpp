// The ownership rules of UniqueResource and ComPtr, checked by exact counts
// on fakes.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "platform/ComPtr.h"
#include "platform/UniqueResource.h"

namespace {

// Differs from kCloseError, so the last error after a Reset shows whether the caller's value
// survived the close.
constexpr DWORD kCallerError = ERROR_FILE_NOT_FOUND;
constexpr DWORD kCloseError = ERROR_INVALID_HANDLE;

// A handle is a small integer; Close counts per handle and, as a real close
// that fails would, overwrites the last error.
struct CountingTraits {
  using Handle = int;
  // Handles index sCloses, so usable handles are 1 to 3; 0 is Invalid(), and its count staying 0
  // shows an empty owner never calls Close.
  static constexpr int kHandles = 4;
  static int sCloses[kHandles];
  static Handle Invalid() { return 0; }
  static void Close(Handle handle) {
    ++sCloses[handle];
    SetLastError(kCloseError);
  }
};
int CountingTraits::sCloses[CountingTraits::kHandles];

using CountingResource = UniqueResource<CountingTraits>;

class ResourceOwnershipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sCloses is shared by every test, so each test starts from zero counts.
    for (int& closes : CountingTraits::sCloses) closes = 0;
  }
  static int Closes(int handle) { return CountingTraits::sCloses[handle]; }
};

TEST_F(ResourceOwnershipTest, ClosesOnceOnDestruction) {
  { const CountingResource owner(1); }
  EXPECT_EQ(Closes(1), 1);
  { const CountingResource empty; }
  EXPECT_EQ(Closes(0), 0);
}

TEST_F(ResourceOwnershipTest, MoveTransfersWithoutClosing) {
  CountingResource first(1);
  CountingResource second(std::move(first));
  EXPECT_EQ(Closes(1), 0);
  EXPECT_FALSE(first);
  EXPECT_EQ(second.Get(), 1);
  second.Reset();
  EXPECT_EQ(Closes(1), 1);
}

TEST_F(ResourceOwnershipTest, MoveAssignmentClosesTheOldResourceOnly) {
  CountingResource target(1);
  CountingResource source(2);
  target = std::move(source);
  EXPECT_EQ(Closes(1), 1);
  EXPECT_EQ(Closes(2), 0);
  EXPECT_EQ(target.Get(), 2);
  EXPECT_FALSE(source);
}

// Closing on a Reset to the same handle would leave the owner holding a closed handle; Reset(2)
// then closes handle 1 exactly once.
TEST_F(ResourceOwnershipTest, ResetToTheHeldResourceKeepsItOpen) {
  CountingResource owner(1);
  owner.Reset(owner.Get());
  EXPECT_EQ(Closes(1), 0);
  EXPECT_EQ(owner.Get(), 1);
  owner.Reset(2);
  EXPECT_EQ(Closes(1), 1);
}

TEST_F(ResourceOwnershipTest, SelfMoveAssignmentIsHarmless) {
  CountingResource owner(1);
  CountingResource& alias = owner;
  // A self-move must neither close nor drop the handle: the count stays 0 and the owner still
  // holds 1.
  owner = std::move(alias);
  EXPECT_EQ(Closes(1), 0);
  EXPECT_EQ(owner.Get(), 1);
}

TEST_F(ResourceOwnershipTest, ReleaseGivesUpOwnershipWithoutClosing) {
  int released = 0;
  {
    CountingResource owner(1);
    released = owner.Release();
    EXPECT_FALSE(owner);
  }
  EXPECT_EQ(released, 1);
  EXPECT_EQ(Closes(1), 0);
}

// Put frees the held handle before handing out its slot, which then holds Invalid() (0), so
// writing a new handle through it leaks nothing.
TEST_F(ResourceOwnershipTest, PutClosesWhatIsHeldFirst) {
  CountingResource owner(1);
  int* slot = owner.Put();
  EXPECT_EQ(Closes(1), 1);
  EXPECT_EQ(*slot, 0);
  *slot = 2;
  EXPECT_EQ(owner.Get(), 2);
}

// Close sets kCloseError, so this passes only if Reset puts the caller's last error back after
// closing.
TEST_F(ResourceOwnershipTest, CloseKeepsTheCallersLastError) {
  CountingResource owner(1);
  SetLastError(kCallerError);
  owner.Reset();
  EXPECT_EQ(Closes(1), 1);
  EXPECT_EQ(GetLastError(), kCallerError);
}

// A COM object on the stack that counts its references and records when the
// count reached 0, the point where a real object would destroy itself.
class CountingUnknown : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++mCount; }
  // Nothing is deleted because the object lives on the stack; the flag marks where a real object
  // would free itself.
  ULONG STDMETHODCALLTYPE Release() override {
    if (--mCount == 0) mReleasedToZero = true;
    return mCount;
  }
  // Starts at 1, the reference a newly made COM object hands its creator.
  ULONG mCount = 1;
  bool mReleasedToZero = false;
};

TEST(ComPtrOwnershipTest, ResetToTheHeldPointerKeepsItsReference) {
  CountingUnknown object;
  ComPtr<CountingUnknown> pointer;
  // Reset adopts the pointer without AddRef, so the count stays at the creator's one reference.
  pointer.Reset(&object);  // takes over the one reference
  pointer.Reset(pointer.Get());
  EXPECT_EQ(object.mCount, 1u);
  EXPECT_FALSE(object.mReleasedToZero);
  EXPECT_EQ(pointer.Get(), &object);
  pointer.Reset();
  EXPECT_TRUE(object.mReleasedToZero);
}

TEST(ComPtrOwnershipTest, MovesTransferAndSelfMoveIsHarmless) {
  CountingUnknown object;
  // Retain adds a reference (count 2); the moves that follow only pass it on, so the count stays 2
  // until first.Reset() drops it to 1.
  ComPtr<CountingUnknown> first = ComPtr<CountingUnknown>::Retain(&object);
  ComPtr<CountingUnknown> second(std::move(first));
  ComPtr<CountingUnknown>& alias = second;
  second = std::move(alias);
  EXPECT_EQ(object.mCount, 2u);
  EXPECT_EQ(second.Get(), &object);
  first = std::move(second);
  EXPECT_EQ(object.mCount, 2u);
  first.Reset();
  EXPECT_EQ(object.mCount, 1u);
}

}  // namespace
