#include "settingsstyle.h"

#include "appresources.h"
#include "publictools_widget.h"

QFont settingsFont(int pixelSize)
{
    QFont f(gFontfamily.isEmpty() ? kitFontFamily() : gFontfamily);
    f.setPixelSize(pixelSize);
    return f;
}
