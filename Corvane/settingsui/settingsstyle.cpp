#include "settingsstyle.h"

#include "appresources.h"
#include "publictools_widget.h"

#include <QFontMetrics>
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

int fittingPixelSize(const QFont& font, const QString& text, int width, int height, int base, int minimum)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QFont f(font);
    int px = base;
    for (; px > minimum; --px) {
        f.setPixelSize(px);
        const QFontMetrics m(f);
        int widest = 0;
        for (const QString& line : lines)
            widest = qMax(widest, m.horizontalAdvance(line));
        if (widest <= width && m.lineSpacing() * lines.size() <= height)
            break;
    }
    return px;
}

void fitCaption(QWidget* control, const QString& text, int width, int height)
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
    const int px = fittingPixelSize(control->font(), text, width, height, base);
    if (inSheet.hasMatch()) {
        control->setStyleSheet(sheet.replace(sheetSize, QStringLiteral("font-size:%1px").arg(px)));
    } else {
        QFont f = control->font();
        f.setPixelSize(px);
        control->setFont(f);
    }
}
