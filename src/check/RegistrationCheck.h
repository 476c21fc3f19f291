// Step 1: what the player of this bitness finds in its registry view, as it
// lists visualizations and creates the one the user picks.
#pragma once

class CheckReport;

void CheckRegistration(CheckReport& report);
