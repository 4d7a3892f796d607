// Keeps a test process's settings in INI files under a folder of its own, away from
// the user's and the machine's. QSettings' native format is the registry on Windows,
// which QSettings::setPath cannot move, so the default format becomes INI; the code
// under test opens QSettings with the default format and so follows it.
#pragma once

class QString;

void useTestSettings(const QString &dir);
