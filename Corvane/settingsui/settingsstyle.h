#pragma once
// The look shared by the settings dialog and its companion dialogs.

#include <QFont>

// The UI font family (gFontfamily, or the kit's before start-up set it) at a
// pixel size.
QFont settingsFont(int pixelSize);
