// The helper library an engine ships beside itself.
extern "C" __declspec(dllexport) int EngineHelperAnswer() {
  return 42;
}
