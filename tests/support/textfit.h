#pragma once
// Whether a caption shows whole and readable in the room it is drawn in: no
// line wider than the room, no more lines than it holds, nothing elided, the
// font not below a readable size. Every function answers why not, or an
// empty text when the caption fits.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QStyleOption>
#include <QTableView>

namespace textfit {

inline int pixelSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The lines of text (as broken by "\n") in font, in a room of that size.
inline QString problem(const QFont& font, const QString& text, const QSize& room, int readable)
{
    const QFontMetrics fm(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList problems;
    if (pixelSize(font) < readable)
        problems << QStringLiteral("%1 px").arg(pixelSize(font));
    for (const QString& line : lines)
        if (fm.horizontalAdvance(line) > room.width())
            problems << QStringLiteral("\"%1\" %2 px wide in %3").arg(line).arg(fm.horizontalAdvance(line)).arg(room.width());
    const int high = (lines.size() - 1) * fm.lineSpacing() + fm.height();
    if (high > room.height())
        problems << QStringLiteral("%1 line(s) %2 px high in %3").arg(lines.size()).arg(high).arg(room.height());
    if (text.contains(QChar(0x2026)))
        problems << QStringLiteral("elided");
    return problems.join(QStringLiteral("; "));
}

// A label's text in the label's contents less its margin; a label that
// wraps its words is measured wrapped to its width.
inline QString labelProblem(QLabel* label, int readable)
{
    label->ensurePolished();
    const int m = label->margin();
    const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    if (!label->wordWrap())
        return problem(label->font(), label->text(), room.size(), readable);
    const QRect needed =
        QFontMetrics(label->font()).boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text());
    QStringList problems;
    if (pixelSize(label->font()) < readable)
        problems << QStringLiteral("%1 px").arg(pixelSize(label->font()));
    if (needed.width() > room.width() || needed.height() > room.height())
        problems << QStringLiteral("wrapped %1 x %2 in %3 x %4")
                        .arg(needed.width())
                        .arg(needed.height())
                        .arg(room.width())
                        .arg(room.height());
    return problems.join(QStringLiteral("; "));
}

// The room a button gives its caption: beside the indicator of a check box
// or radio button, inside the face of a push button.
inline QRect buttonRoom(QAbstractButton* b)
{
    b->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<QRadioButton*>(b))
        element = QStyle::SE_RadioButtonContents;
    else if (qobject_cast<QCheckBox*>(b))
        element = QStyle::SE_CheckBoxContents;
    return b->style()->subElementRect(element, &option, b);
}

inline QString buttonProblem(QAbstractButton* b, int readable)
{
    return problem(b->font(), b->text(), buttonRoom(b).size(), readable);
}

// The caption of a label or a button; nothing to say of any other widget
// or of one without a text.
inline QString captionProblem(QWidget* w, int readable)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text().isEmpty() ? QString() : labelProblem(l, readable);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text().isEmpty() ? QString() : buttonProblem(b, readable);
    return QString();
}

// A header section's text in the section less the header's margins at both sides.
inline QString headerProblem(QHeaderView* header, int section, int readable)
{
    const QString text = header->model()->headerData(section, header->orientation()).toString();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QSize room(header->sectionSize(section) - 2 * margin, header->height());
    return problem(header->font(), text, room, readable);
}

// A cell's text in an item view's column of that width, in the view's font,
// in the room the style draws an item's text in: its text rectangle less the
// margin at both sides (and less the grid line a table draws inside the
// column).
inline QString cellProblem(QAbstractItemView* view, int width, const QString& text, int readable)
{
    view->ensurePolished();
    if (auto* table = qobject_cast<QTableView*>(view))
        width -= table->showGrid() ? 1 : 0;
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = text;
    option.rect = QRect(0, 0, width, QFontMetrics(option.font).height() * 2);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect room =
        view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view).adjusted(margin, 0, -margin, 0);
    return problem(option.font, text, room.size(), readable);
}

} // namespace textfit
