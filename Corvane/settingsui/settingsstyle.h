#pragma once
// The look shared by the settings dialog and its companion dialogs.

#include <QFont>
#include <QString>

class QWidget;

// The UI font family (gFontfamily, or the kit's before start-up set it) at a
// pixel size.
QFont settingsFont(int pixelSize);

// The largest pixel size, from base down to minimum, at which text (every
// line of it) fits into width x height in the given font.
int fittingPixelSize(const QFont& font, const QString& text, int width, int height, int base, int minimum = 14);

// A caption as it fits a room: its text (one line, or broken at a space into
// two when one line does not fit even at the smallest size) and pixel size.
struct FittedCaption
{
    QString text;
    int pixelSize = 0;
};
FittedCaption fittedCaption(const QFont& font, const QString& text, int width, int height, int base, int minimum = 14);

// Shrinks a control's font so that its caption fits the room it has, as the
// longer captions of some languages need; a caption that fits keeps the
// control's own size. Fitting again starts from that size. A label's or
// button's caption that is too long for one line even at the smallest size
// (minimum) goes onto two.
void fitCaption(QWidget* control, const QString& text, int width, int height, int minimum = 14);
