#pragma once
// The help viewer: help pages stored as PNG pictures in "./help/" (Simplified
// Chinese) or "./help-en/" (every other language), paged with Previous and
// Next, with a jump to the alarm-handling page and a Return button. The page
// shown is gHelpC, kept between openings.
//
// GUI thread only.

#include <QPixmap>
#include <QVector>
#include <QWidget>

class ColorButton;

class HelpWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxPages = 50;
    static constexpr int kAlarmPage = 6;

    // Loads the pages of the folder of the UI language; folder overrides it (tests).
    explicit HelpWidget(QWidget* parent, const QString& folder = QString());

    int pageCount() const { return m_pages.size(); }
    // The folder of a UI language.
    static QString folderOf(int lan);

    ColorButton* alarmButton = nullptr;
    ColorButton* previousButton = nullptr;
    ColorButton* nextButton = nullptr;
    ColorButton* returnButton = nullptr;

public slots:
    void SlotNext();
    void SlotLast();
    void SlotAlarm();
    void SlotReturn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void loadPages(const QString& folder);

    QVector<QPixmap> m_pages;
};
