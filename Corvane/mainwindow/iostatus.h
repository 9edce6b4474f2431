#pragma once
// The strip along the bottom of the production window: a lamp for every
// input and output that matters in the I/O mode, captioned with its display
// name, the image-disk icon, the last cycle time with the clock, the notice
// that the I/O board's link is lost (while it is), the notice that the
// counters or the statistics cannot be saved (while the disk refuses them) or
// that the saved counts could not be read (until the operator taps it), and
// the account button. It only shows state kept elsewhere.

#include "publictools_widget.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class ControlPort;
class WizardPara;

class IOStatusWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 180;
    static constexpr int kLampW = 70;
    static constexpr int kLampH = 80;
    static constexpr int kStep = 75;
    static constexpr int kCaptionH = 18; // a caption's row under its lamp

    // The strip at the bottom of a screen of screenW x screenH; levels from
    // the port (null: every lamp off), the cycle time (tenths of a second)
    // from cycleTime.
    IOStatusWidget(QWidget* parent, ControlPort* port, std::function<int()> cycleTime, int screenW, int screenH);

    void showhideAccount(bool show);
    // The account button (made by the accounts); placed at (700, 100).
    void setAccountButton(QWidget* button);
    QWidget* accountButton() const { return m_account.data(); }
    // Whether the USB image copier has a disk now (the images install it).
    void setDiskPresentProvider(std::function<bool()> provider) { m_diskPresent = std::move(provider); }

    // One lamp of the strip: which point, where, and the caption.
    struct Lamp
    {
        bool output = false;
        int index = 0;   // 0-based point
        QPoint lampPos;  // top left of the 70 x 80 lamp
        QPoint captionPos; // top left of the 70 x 18 caption
        QString caption;
    };
    // The lamps as the strip lays them out for these settings (pure function).
    static QVector<Lamp> layoutLamps(const WizardPara& p, int detectCount, int screenW);
    // Where a lamp's caption is drawn: its own box, apart from every other.
    static QRect captionBox(const Lamp& lamp);
    // A lamp's caption as the strip draws it in its box: its font and lines.
    static FittedMessage shownCaption(const Lamp& lamp);
    // The cycle time (tenths of a second) and the clock as the strip shows
    // them, and where.
    static QString cycleText(int tenths, const QDateTime& now);
    static QRect cycleTextRect();
    // Where the strip says that the board's link is lost: above the cycle
    // time, kept on a narrower screen.
    static QRect boardLinkNoticeRect(int stripWidth);
    // The disk refuses the counters (the cycle's report gate says so): the
    // notice shows until it takes them again.
    void setCountsRefused(bool on);
    bool countsRefusedShown() const { return m_countsRefused && !m_countsUnread; }
    static QString countsRefusedText();
    // The counter file could not be read: what the notice says instead
    // while that lasts (the counts are refused meanwhile too).
    void setCountsUnread(bool on);
    bool countsUnreadShown() const { return m_countsUnread; }
    static QString countsUnreadText();
    // Where it is said: left of the board-link notice, over the lamps' row.
    static QRect countsRefusedRect(int stripWidth);
    // A notice's text as the strip draws it in its box at (at most) that
    // pixel size: its font and lines. The counters' notices are drawn at
    // kCountsNoticePx.
    static constexpr int kCountsNoticePx = 26;
    static FittedMessage shownNotice(const QRect& box, int pixelSize, const QString& text);
    // The statistics' running day cannot be saved: said in the same place
    // while the counters are saved (a disk that refuses both refuses the
    // counters' notice first), until a save succeeds again.
    void setStatisticsRefused(bool on);
    bool statisticsRefusedShown() const { return m_statisticsRefused && !m_countsRefused; }
    // The saved counts could not be read at the start (damaged, kept aside)
    // and counting started from zero: said in the same place while nothing
    // is refused, until the operator taps it (the fact does not end by
    // itself, and the counts shown stay short of what was counted before).
    void setCountsLost(bool on);
    bool countsLostShown() const { return m_countsLost && !m_countsRefused && !m_statisticsRefused; }
    bool countsLostStanding() const { return m_countsLost; }
    static QString countsLostText();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A tap on the counts-lost notice acknowledges it.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintBoardLinkNotice(QPainter& painter);
    void paintCountsRefused(QPainter& painter);
    void paintNotice(QPainter& painter, const QRect& box, int pixelSize, const QString& text);

    ControlPort* m_port;
    std::function<int()> m_cycleTime;
    std::function<bool()> m_diskPresent;
    QPointer<QWidget> m_account;
    bool m_accountShown = false;
    bool m_countsRefused = false;
    bool m_countsUnread = false;
    bool m_statisticsRefused = false;
    bool m_countsLost = false;
};
