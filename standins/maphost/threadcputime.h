// CPU time used so far by the calling thread.
#pragma once

#include <QtGlobal>

qint64 threadCpuNanoseconds();
