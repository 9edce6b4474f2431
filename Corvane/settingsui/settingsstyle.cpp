#include "settingsstyle.h"

#include "appresources.h"
#include "publictools_widget.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <QWidget>

QFont settingsFont(int pixelSize)
{
    QFont f(gFontfamily.isEmpty() ? kitFontFamily() : gFontfamily);
    f.setPixelSize(pixelSize);
    return f;
}

namespace {
bool fitsAt(const QFont& font, const QStringList& lines, int px, int width, int height)
{
    QFont f(font);
    f.setPixelSize(px);
    const QFontMetrics m(f);
    int widest = 0;
    for (const QString& line : lines)
        widest = qMax(widest, m.horizontalAdvance(line));
    return widest <= width && m.lineSpacing() * lines.size() <= height;
}

// The text broken at the space that makes the wider of the two lines the
// narrowest; the text itself when it has no space.
QString balancedTwoLines(const QFont& font, const QString& text)
{
    const QFontMetrics m(font);
    QString best = text;
    int bestWidth = m.horizontalAdvance(text);
    for (int i = text.indexOf(QLatin1Char(' ')); i > 0; i = text.indexOf(QLatin1Char(' '), i + 1)) {
        const QString left = text.left(i).trimmed();
        const QString right = text.mid(i + 1).trimmed();
        const int wider = qMax(m.horizontalAdvance(left), m.horizontalAdvance(right));
        if (!left.isEmpty() && !right.isEmpty() && wider < bestWidth) {
            bestWidth = wider;
            best = left + QLatin1Char('\n') + right;
        }
    }
    return best;
}
} // namespace

int fittingPixelSize(const QFont& font, const QString& text, int width, int height, int base, int minimum)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    int px = base;
    while (px > minimum && !fitsAt(font, lines, px, width, height))
        --px;
    return px;
}

FittedCaption fittedCaption(const QFont& font, const QString& text, int width, int height, int base, int minimum)
{
    const int px = fittingPixelSize(font, text, width, height, base, minimum);
    if (text.contains(QLatin1Char('\n')) || fitsAt(font, {text}, px, width, height))
        return {text, px};
    QFont f(font);
    f.setPixelSize(minimum);
    const QString twoLines = balancedTwoLines(f, text);
    if (twoLines == text)
        return {text, px};
    return {twoLines, fittingPixelSize(font, twoLines, width, height, base, minimum)};
}

void fitCaption(QWidget* control, const QString& text, int width, int height, int minimum)
{
    if (!control)
        return;
    // Buttons of the kit take their size from their style sheet, the other
    // controls from their font.
    static const QRegularExpression sheetSize(QStringLiteral("font-size:\\s*(\\d+)px"));
    QString sheet = control->styleSheet();
    const QRegularExpressionMatch inSheet = sheetSize.match(sheet);
    const char* key = "captionBasePixelSize";
    int base = control->property(key).toInt();
    if (base <= 0) {
        base = inSheet.hasMatch() ? inSheet.captured(1).toInt()
                                  : (control->font().pixelSize() > 0 ? control->font().pixelSize() : 27);
        control->setProperty(key, base);
    }
    auto* label = qobject_cast<QLabel*>(control);
    auto* button = qobject_cast<QAbstractButton*>(control);
    const FittedCaption fitted = label || button
                                     ? fittedCaption(control->font(), text, width, height, base, minimum)
                                     : FittedCaption{text, fittingPixelSize(control->font(), text, width, height, base, minimum)};
    const int px = fitted.pixelSize;
    if (fitted.text != text) {
        if (label)
            label->setText(fitted.text);
        else
            button->setText(fitted.text);
    }
    if (inSheet.hasMatch()) {
        control->setStyleSheet(sheet.replace(sheetSize, QStringLiteral("font-size:%1px").arg(px)));
    } else {
        QFont f = control->font();
        f.setPixelSize(px);
        control->setFont(f);
    }
}
