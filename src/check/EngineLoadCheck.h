// Step 4: the engine library, loaded by the plug-in's own engine loader with
// its retry, its exports and table taken and given back, then unloaded.
#pragma once

class CheckReport;

// A crash inside the engine's GetBCVisualAPI ends the check, as it would end
// the player: it is not caught.
void CheckEngineLoad(CheckReport& report, const char* productName);
