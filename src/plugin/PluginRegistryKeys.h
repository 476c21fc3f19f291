// The registry keys that registration writes and a diagnosis reads, below
// HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE, in the registering module's view.
#pragma once

#include "plugin/PluginIds.h"

#define BC_CLASS_KEY L"CLSID\\{" BC_WMP_CLSID_TEXT "}"
#define BC_EFFECT_KEY L"SOFTWARE\\Microsoft\\MediaPlayer\\Objects\\Effects\\Lumatide"
