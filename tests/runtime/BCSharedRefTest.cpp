/*
 * Checks BCSharedRef against a Tracked object whose destructor sets a flag. Reference counts are
 * read through GetRefCount while the holders retain, adopt, copy, move, assign and Reset. A new
 * object starts with a count of 1. Retain adds a reference, while Adopt takes over that first one.
 * Self-assignment by copy or move must keep the object alive.
 */
#include <gtest/gtest.h>

#include <utility>

#include "runtime/BCSharedObject.h"
#include "runtime/BCSharedRef.h"

namespace {

// A shared object that records its destruction; its count is read before.
class Tracked : public BCSharedObject {
 public:
  explicit Tracked(bool* destroyed) : mDestroyed(destroyed) {}

 protected:
  ~Tracked() override { *mDestroyed = true; }

 private:
  bool* mDestroyed;
};

using TrackedRef = BCSharedRef<Tracked>;

TEST(BCSharedRefTest, RetainTakesAReferenceAndAdoptTakesOverTheCallers) {
  bool destroyed = false;
  auto* object = new Tracked(&destroyed);
  {
    const TrackedRef retained = TrackedRef::Retain(object);
    // The object's own starting count of 1, plus the reference Retain added.
    EXPECT_EQ(object->GetRefCount(), 2);
  }
  EXPECT_EQ(object->GetRefCount(), 1);
  { const TrackedRef adopted = TrackedRef::Adopt(object); }
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(TrackedRef::Retain(nullptr));
  EXPECT_FALSE(TrackedRef::Adopt(nullptr));
}

TEST(BCSharedRefTest, CopiesRetainAndMovesHandOver) {
  bool destroyed = false;
  TrackedRef first = TrackedRef::Adopt(new Tracked(&destroyed));
  Tracked* object = first.Get();
  TrackedRef copy(first);
  EXPECT_EQ(object->GetRefCount(), 2);
  TrackedRef moved(std::move(copy));
  // The move hands copy's reference to moved, so the count stays at 2.
  EXPECT_EQ(object->GetRefCount(), 2);
  // A moved-from holder is empty by contract; this reads it on purpose.
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.Get(), object);
  TrackedRef assigned;
  assigned = moved;
  EXPECT_EQ(object->GetRefCount(), 3);
  assigned = std::move(moved);
  // assigned already held the object: it drops its old reference and takes moved's, so the count
  // goes from 3 to 2.
  EXPECT_EQ(object->GetRefCount(), 2);
  assigned.Reset();
  first.Reset();
  EXPECT_TRUE(destroyed);
}

TEST(BCSharedRefTest, AssigningReleasesTheOldObject) {
  bool firstDestroyed = false;
  bool secondDestroyed = false;
  bool thirdDestroyed = false;
  TrackedRef target = TrackedRef::Adopt(new Tracked(&firstDestroyed));
  const TrackedRef source = TrackedRef::Adopt(new Tracked(&secondDestroyed));
  target = source;
  // target held first's only reference, so assigning source to it destroys first.
  EXPECT_TRUE(firstDestroyed);
  EXPECT_EQ(source->GetRefCount(), 2);
  TrackedRef other = TrackedRef::Adopt(new Tracked(&thirdDestroyed));
  target = std::move(other);
  // Moving other in releases target's reference to source's object, bringing its count back to 1.
  EXPECT_EQ(source->GetRefCount(), 1);
  EXPECT_EQ(target->GetRefCount(), 1);
  target.Reset();
  EXPECT_TRUE(thirdDestroyed);
  // source still holds the second object until the test ends.
  EXPECT_FALSE(secondDestroyed);
}

// The holder is the object's only owner here, so releasing before retaining
// would destroy the object it then points at.
TEST(BCSharedRefTest, SelfAssignmentKeepsTheOnlyReference) {
  bool destroyed = false;
  TrackedRef only = TrackedRef::Adopt(new Tracked(&destroyed));
  TrackedRef& alias = only;
  only = alias;
  ASSERT_FALSE(destroyed);
  EXPECT_EQ(only->GetRefCount(), 1);
  only = std::move(alias);
  ASSERT_FALSE(destroyed);
  EXPECT_EQ(only->GetRefCount(), 1);
  only.Reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
