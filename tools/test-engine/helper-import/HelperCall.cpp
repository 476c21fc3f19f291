// The engine's use of its helper library: a load-time import, so the engine
// cannot load unless the system finds the helper.
extern "C" __declspec(dllimport) int EngineHelperAnswer();

extern "C" __declspec(dllexport) int HelperImportAnswer() {
  return EngineHelperAnswer();
}
