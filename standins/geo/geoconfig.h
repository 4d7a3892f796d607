// Settings of the geo projection library that the host makes; not used by the plug-in.
#pragma once

#include "qkolvar.h"

// Longitude (degrees) of the central meridian of the metric plane's Transverse
// Mercator projection; the host sets it near its map area. Default 0.
QKOLVAR_EXPORT void setGeoCentralMeridian(double longitude);
QKOLVAR_EXPORT double geoCentralMeridian();
