#pragma once
// The help viewer: help pages stored as PNG pictures in "./help/" (Simplified
// Chinese) or "./help-en/" (every other language), paged with Previous and
// Next, with a jump to the alarm-handling page and a Return button. The page
// shown is gHelpC, kept between openings.
//
// GUI thread only. The pages are read once, from construction on, by a worker
// (a dozen full-screen pictures are a good part of the program's start-up);
// the first use of them waits for that read to end.

#include <QFuture>
#include <QImage>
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
    ~HelpWidget() override;

    int pageCount() const { return pages().size(); }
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
    static QVector<QImage> loadPages(const QString& folder);
    const QVector<QImage>& pages() const;

    QFuture<QVector<QImage>> m_loading;
    mutable QVector<QImage> m_pages;
    mutable bool m_loaded = false;
};
