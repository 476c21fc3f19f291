/*
 * Exercises the BC_WMP COM object end to end: the interfaces and identity QueryInterface gives,
 * aggregation, the class factory and module lock count, the effect getters' argument checks,
 * player events and media arriving through a simulated player core, and a thousand create and
 * destroy cycles checked for leaked handles, allocations and blocks. The fixture resets the shared
 * FakeEngine before each test and requires the module lock count to start and end at zero with no
 * shared PlayerHost left, so every test must release all its objects and locks. Tests reach the
 * inner PluginObject through BC_WMP to install the fake engine table or read track records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "EmbeddedPictures.h"
#include "FakeEngine.h"
#include "PluginTestSupport.h"
#include "SimCore.h"
#include "SimMedia.h"
#include "platform/Win32Resources.h"
#include "plugin/BC_WMP.h"
#include "plugin/PluginIds.h"
#include "plugin/PluginModule.h"
#include "text/UtilStr.h"

namespace {

// {6C0E1D4A-9A51-4C8F-8E0B-3D2F7A1B5C60}: an id nobody answers.
constexpr IID kUnknownIid = {0x6C0E1D4A, 0x9A51, 0x4C8F, {0x8E, 0x0B, 0x3D, 0x2F, 0x7A, 0x1B, 0x5C, 0x60}};

// An aggregating object that counts what reaches it.
class CountingOuter : public IUnknown {
 public:
  // Answers only IID_IUnknown, handing out itself with a counted reference; the query counter lets
  // a test prove that a query made on an aggregated interface was forwarded here.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    ++mQueries;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++mRefs; }
  // Never deletes, because the object lives on the test's stack; mRefs starts at 1 for that stack
  // ownership and is only observed.
  ULONG STDMETHODCALLTYPE Release() override { return --mRefs; }

  LONG mRefs = 1;
  int mQueries = 0;
};

class BC_WMPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FakeEngine is a process-wide singleton, so calls and settings from an earlier test would
    // otherwise carry into this one.
    FakeEngine::Instance().Reset();
    // ASSERT stops the test at once, so a lock leaked by an earlier test does not throw off this
    // test's own counts.
    ASSERT_EQ(PluginModule::LockCount(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(PluginModule::LockCount(), 0) << "a test left an object or lock behind";
    EXPECT_EQ(PlayerHost::Shared(), nullptr);
  }

  ComPtr<IWMPEffects2> CreateEffects() {
    ComPtr<IWMPEffects2> effects;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; a null outer means no aggregation.
    EXPECT_EQ(BC_WMP::CreateInstance(nullptr, __uuidof(IWMPEffects2), effects.PutVoid()), S_OK);
    return effects;
  }
};

TEST_F(BC_WMPTest, QueryInterfaceAnswersItsFiveInterfacesWithOneIdentity) {
  ComPtr<IWMPEffects2> effects = CreateEffects();
  ComPtr<IUnknown> identity;
  ASSERT_EQ(effects->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
  ComPtr<IDispatch> dual;
  ASSERT_EQ(effects->QueryInterface(kIidIBC_WMP, dual.PutVoid()), S_OK);
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(dual.Get()))
      << "IUnknown is answered with the dual interface";

  const IID supported[] = {IID_IUnknown,         IID_IDispatch,         kIidIBC_WMP,
                           __uuidof(IWMPEvents), __uuidof(IWMPEffects), __uuidof(IWMPEffects2)};
  // Under the COM identity rule, IUnknown queried from any answered interface must be the same
  // pointer, so each of the six ids is round-tripped and compared with identity.
  for (const IID& iid : supported) {
    ComPtr<IUnknown> answer;
    ASSERT_EQ(effects->QueryInterface(iid, answer.PutVoid()), S_OK);
    ComPtr<IUnknown> sameIdentity;
    ASSERT_EQ(answer->QueryInterface(IID_IUnknown, sameIdentity.PutVoid()), S_OK);
    EXPECT_EQ(sameIdentity.Get(), identity.Get());
  }
  const IID unsupported[] = {kUnknownIid, IID_IClassFactory, IID_IConnectionPointContainer,
                             __uuidof(IWMPCore), __uuidof(IWMPMedia)};
  for (const IID& iid : unsupported) {
    // Seeded with a non-null value so the test sees the failure path clear the out pointer rather
    // than leave it untouched.
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(effects->QueryInterface(iid, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
  }
  EXPECT_EQ(effects->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(BC_WMP::CreateInstance(nullptr, kUnknownIid, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // Every answered pointer belongs to the single object from CreateEffects, and the failed
  // CreateInstance must keep no lock of its own, so the count is 1.
  EXPECT_EQ(PluginModule::LockCount(), 1) << "only the live object holds a lock";
}

TEST_F(BC_WMPTest, AggregatedObjectDelegatesToItsOuter) {
  CountingOuter outer;
  void* object = reinterpret_cast<void*>(1);
  // When aggregated, only IID_IUnknown may be requested; asking for IWMPEffects2 is refused and
  // must leave no lock behind.
  EXPECT_EQ(BC_WMP::CreateInstance(&outer, __uuidof(IWMPEffects2), &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(PluginModule::LockCount(), 0);

  ComPtr<IUnknown> inner;
  ASSERT_EQ(BC_WMP::CreateInstance(&outer, IID_IUnknown, inner.PutVoid()), S_OK);
  ComPtr<IUnknown> innerAgain;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, innerAgain.PutVoid()), S_OK);
  EXPECT_EQ(innerAgain.Get(), inner.Get()) << "the inner IUnknown is its own";
  innerAgain.Reset();

  IWMPEffects2* effects = nullptr;
  ASSERT_EQ(inner->QueryInterface(__uuidof(IWMPEffects2), reinterpret_cast<void**>(&effects)), S_OK);
  EXPECT_EQ(outer.mRefs, 2) << "the interface's reference went to the outer object";
  ComPtr<IUnknown> viaOuter;
  // A query on a non-IUnknown interface of the aggregate is forwarded to the outer: IUnknown comes
  // back as &outer, mQueries counts exactly this call, and its AddRef raises mRefs from 2 to 3
  // until Reset brings it back to 2.
  EXPECT_EQ(effects->QueryInterface(IID_IUnknown, viaOuter.PutVoid()), S_OK);
  EXPECT_EQ(viaOuter.Get(), static_cast<IUnknown*>(&outer));
  EXPECT_EQ(outer.mQueries, 1);
  viaOuter.Reset();
  // Released by hand because it is a raw pointer; its reference belongs to the outer, taking mRefs
  // from 2 to 1.
  effects->Release();
  EXPECT_EQ(outer.mRefs, 1);
  // Releasing the inner IUnknown ends the aggregated object and its module lock.
  inner.Reset();
  EXPECT_EQ(PluginModule::LockCount(), 0);
}

TEST_F(BC_WMPTest, ClassObjectAndModuleLocks) {
  void* object = reinterpret_cast<void*>(1);
  // An unknown class id is refused with the out pointer cleared, and a null out pointer is
  // rejected before any factory is handed out.
  EXPECT_EQ(PluginModule::GetClassObject(kUnknownIid, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(PluginModule::GetClassObject(kClsidBC_WMP, IID_IClassFactory, nullptr), E_POINTER);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(PluginModule::GetClassObject(kClsidBC_WMP, IID_IClassFactory, factory.PutVoid()), S_OK);
  ComPtr<IClassFactory> again;
  ASSERT_EQ(PluginModule::GetClassObject(kClsidBC_WMP, IID_IClassFactory, again.PutVoid()), S_OK);
  EXPECT_EQ(again.Get(), factory.Get()) << "one cached factory";
  EXPECT_EQ(PluginModule::CanUnloadNow(), S_FALSE) << "clients hold the factory";
  again.Reset();
  // With one factory reference left the count is 1, so a held factory counts toward the module
  // lock.
  EXPECT_EQ(PluginModule::LockCount(), 1);

  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  CountingOuter outer;
  // object still holds the value 1 seeded above; only the aggregation refusal's result is checked
  // here.
  EXPECT_EQ(factory->CreateInstance(&outer, __uuidof(IWMPEffects), reinterpret_cast<void**>(&object)),
            CLASS_E_NOAGGREGATION);
  ComPtr<IWMPEffects> effects;
  ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(IWMPEffects), effects.PutVoid()), S_OK);
  // One lock for the factory plus one for the new object gives 2.
  EXPECT_EQ(PluginModule::LockCount(), 2);

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  // LockServer(TRUE) adds a third lock, paired with the FALSE that follows.
  EXPECT_EQ(PluginModule::LockCount(), 3);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  effects.Reset();
  factory.Reset();
  // With the object, the factory and the server lock all released, nothing holds the module, so it
  // may unload.
  EXPECT_EQ(PluginModule::CanUnloadNow(), S_OK);
  // A client unlocking more than it locked cannot drive the count below 0.
  ASSERT_EQ(PluginModule::GetClassObject(kClsidBC_WMP, IID_IClassFactory, factory.PutVoid()), S_OK);
  // Two unlocks against no server lock; after the factory's release the count must read 0, not a
  // negative number.
  factory->LockServer(FALSE);
  factory->LockServer(FALSE);
  factory.Reset();
  EXPECT_EQ(PluginModule::LockCount(), 0);
}

TEST_F(BC_WMPTest, EffectGettersCheckTheirPointers) {
  ComPtr<IWMPEffects2> effects = CreateEffects();
  EXPECT_EQ(effects->GetCapabilities(nullptr), E_POINTER);
  EXPECT_EQ(effects->GetTitle(nullptr), E_POINTER);
  EXPECT_EQ(effects->GetPresetCount(nullptr), E_POINTER);
  EXPECT_EQ(effects->GetCurrentPreset(nullptr), E_POINTER);
  // The test expects Render and DisplayPropertyPage to answer E_NOTIMPL even with null arguments,
  // and MediaInfo to accept a null pointer with S_OK.
  EXPECT_EQ(effects->Render(nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(effects->DisplayPropertyPage(nullptr), E_NOTIMPL);
  EXPECT_EQ(effects->MediaInfo(2, 44100, nullptr), S_OK);

  DWORD capabilities = 0;
  EXPECT_EQ(effects->GetCapabilities(&capabilities), S_OK);
  EXPECT_EQ(capabilities, 1u);
  LONG count = 0;
  EXPECT_EQ(effects->GetPresetCount(&count), S_OK);
  EXPECT_EQ(count, 1);

  struct Case {
    LONG preset;
    bool withOut;
    HRESULT expected;
    const wchar_t* title;
  };
  // Only preset 0 exists, as the count of 1 shows: indexes 1 and -1 are refused whether or not an
  // out pointer is given, and index 0 with a null out pointer still answers S_OK.
  const Case cases[] = {
      {0, true, S_OK, L"Lumatide"}, {1, true, E_INVALIDARG, nullptr},  {-1, true, E_INVALIDARG, nullptr},
      {0, false, S_OK, nullptr},    {1, false, E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    // Seeded with a non-null value, so each error case must overwrite it with null; a success
    // hands over a BSTR that UniqueBstr frees.
    BSTR title = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(effects->GetPresetTitle(c.preset, c.withOut ? &title : nullptr), c.expected) << c.preset;
    if (!c.withOut) continue;
    if (c.title) {
      ASSERT_NE(title, nullptr);
      const UniqueBstr owned(title);
      EXPECT_EQ(std::wstring(title), c.title);
    } else {
      EXPECT_EQ(title, nullptr) << c.preset;
    }
  }
  UniqueBstr title;
  EXPECT_EQ(effects->GetTitle(title.Put()), S_OK);
  // Guards against a null BSTR, so a failure shows as a mismatch instead of building a
  // std::wstring from null.
  EXPECT_EQ(std::wstring(title ? title.Get() : L""), L"Lumatide");

  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(effects->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  UINT typeInfoCount = 0;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&typeInfoCount), S_OK);
  EXPECT_EQ(typeInfoCount, 1u);
  EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  // Only type info index 0 exists; index 1 must also clear the out pointer.
  EXPECT_EQ(dispatch->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  EXPECT_EQ(info, nullptr);
}

// Lives longest: every COM object of the test is gone before it ends.
class ComApartment {
 public:
  // Keeps the CoInitializeEx result so that CoUninitialize runs only after a successful call,
  // which includes S_FALSE when the thread was already initialised.
  ComApartment() : mResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(mResult)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT mResult;
};

TEST_F(BC_WMPTest, PlayerCoreEventsAndMediaThroughCom) {
  // Declared first so it is destroyed last, after every COM pointer of the test.
  ComApartment apartment;
  player_sim::PictureNamespace pictures;
  ASSERT_TRUE(pictures.Registered());
  TestWindow pane{100, 100, 640, 480};
  ComPtr<IWMPEffects2> effects = CreateEffects();
  PluginObject& plugin = static_cast<BC_WMP*>(effects.Get())->Plugin();
  // Installs the fake engine table directly, so no engine library is searched for.
  plugin.Host()->SetEngineTable(FakeEngine::Instance().Table());
  FakeEngine& engine = FakeEngine::Instance();

  // Snapshot of the live simulated player objects, compared at the end to prove the plug-in
  // released every core and media it was given.
  const long playerObjectsBefore = player_sim::LiveSimObjects();
  ComPtr<player_sim::SimCore> core = player_sim::SimCore::Create();
  core->SetPlayState(wmppsPlaying);
  EXPECT_EQ(effects->SetCore(core.Get()), S_OK);
  // SetCore advises exactly one event sink on the core.
  EXPECT_EQ(core->AdvisedSinkCount(), 1u);
  effects->Create(pane.Get());
  TimedLevel levels = UniformLevels(255, 255);
  // Three render calls at full levels; the test expects one engine Create after them, not one per
  // call.
  for (int i = 0; i < 3; ++i) effects->RenderWindowed(&levels, FALSE);
  ASSERT_EQ(engine.Count(FakeEngineCall::kCreate), 1);
  EXPECT_FLOAT_EQ(plugin.Host()->GetAudio().Waveform()[0], 0.6912f);

  // Media through the player's objects: text, a huge value, a lone
  // surrogate, and an embedded picture.
  player_sim::MediaDescription description;
  description.sourceUrl = L"C:\\Music\\x.wma";
  // The 10000-character title is expected in the track record cut to 255 characters; Author, with
  // its lone surrogate, is not checked, but the update must still succeed.
  description.attributes = {{L"Title", std::wstring(10000, L'T')},
                            {L"Author", L"Art\xD800ist"},
                            {L"WM/AlbumTitle", L"Album"},
                            {L"WM/Year", L"1999"}};
  description.pictureMimeType = L"image/jpeg";
  description.pictureUrl = player_sim::ServePicture("\xFF\xD8 cover", description.pictureMimeType);
  ComPtr<player_sim::SimMedia> media = player_sim::SimMedia::Create(description);
  EXPECT_EQ(effects->NotifyNewMedia(media.Get()), S_OK);
  const TrackRecords& records = plugin.Host()->GetTrackRecords();
  EXPECT_EQ(std::u16string(records.Track().mTitle), std::u16string(255, u'T'));
  EXPECT_EQ(records.Track().mYear, 1999);
  EXPECT_EQ(std::u16string(records.Track().mAlbum), u"Album");
  // The player's picture URL names no file: the engine gets a copy of its own.
  ASSERT_NE(records.CoverArt().mPath.Get(), nullptr);
  const std::string artPath = records.CoverArt().mPath.Get();
  EXPECT_NE(artPath.find("\\Lumatide Art "), std::string::npos) << artPath;
  EXPECT_NE(GetFileAttributesA(artPath.c_str()), INVALID_FILE_ATTRIBUTES) << artPath;
  // Null media clears the track: the copied picture file must be deleted and the title emptied.
  EXPECT_EQ(effects->NotifyNewMedia(nullptr), S_OK);
  EXPECT_EQ(GetFileAttributesA(artPath.c_str()), INVALID_FILE_ATTRIBUTES) << "gone with the track";
  EXPECT_EQ(records.Track().mTitle[0], 0);

  // Events reach the plug-in through the connection point.
  core->SetCurrentMedia(media.Get());
  EXPECT_EQ(records.Track().mYear, 1999) << "MediaChange read the current media";
  const int tracksBefore = engine.Count(FakeEngineCall::kSend, kCodeTrack);
  // Ending playback is expected to send exactly one more track record to the engine, clear the
  // year and zero the waveform.
  core->SetPlayState(wmppsMediaEnded);
  EXPECT_EQ(engine.Count(FakeEngineCall::kSend, kCodeTrack), tracksBefore + 1);
  EXPECT_EQ(records.Track().mYear, 0);
  EXPECT_EQ(plugin.Host()->GetAudio().Waveform()[0], 0.0f);

  effects->Destroy();
  EXPECT_EQ(core->AdvisedSinkCount(), 1u) << "Destroy does not unadvise";
  EXPECT_EQ(effects->SetCore(nullptr), S_OK);
  // A second SetCore(nullptr) must be harmless; after both calls no sink is advised.
  EXPECT_EQ(effects->SetCore(nullptr), S_OK);
  EXPECT_EQ(core->AdvisedSinkCount(), 0u);
  // The plug-in goes first, then the media and core it may have referenced, before the live count
  // is compared.
  effects.Reset();
  media.Reset();
  core.Reset();
  EXPECT_EQ(player_sim::LiveSimObjects(), playerObjectsBefore) << "the plug-in kept a player object";
}

TEST_F(BC_WMPTest, ThousandObjectsLeaveNothingBehind) {
  TestWindow pane{100, 100, 640, 480};
  ComPtr<player_sim::SimCore> core = player_sim::SimCore::Create();
  core->SetPlayState(wmppsPlaying);
  TimedLevel levels = UniformLevels(100, 100);
  // Each cycle runs the full player sequence and ends with SetCore(nullptr), since Destroy alone
  // leaves the sink advised.
  auto lifeCycle = [&] {
    ComPtr<IWMPEffects2> effects = CreateEffects();
    effects->SetCore(core.Get());
    effects->Create(pane.Get());
    for (int i = 0; i < 4; ++i) effects->RenderWindowed(&levels, TRUE);
    effects->Destroy();
    effects->SetCore(nullptr);
  };
  lifeCycle();  // first-use set-up of the runtime and the system
  // Baselines are taken after the first cycle, so a single handle, allocation or block leaked per
  // cycle would show as a difference of 1000.
  DWORD handlesBefore = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
  const int64_t liveBefore = allocation_counter::Live();
  const int32_t blocksBefore = DefaultBlockAllocator().liveBlocks.load();
  for (int i = 0; i < 1000; ++i) lifeCycle();
  DWORD handlesAfter = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
  EXPECT_EQ(handlesAfter, handlesBefore);
  EXPECT_EQ(allocation_counter::Live(), liveBefore);
  EXPECT_EQ(DefaultBlockAllocator().liveBlocks.load(), blocksBefore);
  EXPECT_EQ(core->AdvisedSinkCount(), 0u);
  EXPECT_EQ(PluginModule::LockCount(), 0);
}

}  // namespace
