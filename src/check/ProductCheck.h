// Steps 2 and 3: the product search over the program-files roots and the
// product's engine.txt, each as the plug-in's own code does it.
#pragma once

#include "files/BCFileSpec.h"

class CheckReport;

// Reports each root and gives the folder the plug-in's search picks (empty
// when it finds none).
BCFileSpec CheckProductSearch(CheckReport& report, const char* productName);
// Reports the file's statements and the plug-in's read of them; gives the
// library file the plug-in would load (empty when the read gives none).
BCFileSpec CheckProductInfo(CheckReport& report, const BCFileSpec& productFolder);
