#pragma once
// The short notice of writes a screen starts, so that the operator knows
// what the disk has taken without a box that holds the screen: "saving ..."
// while a write (a template, an ignore mask, the ROI sets of a commit, a
// template's removal at the editor; the settings, the language, a parameter
// group; the account data) is on its way; what landed, for a few seconds; a
// refusal until it is tapped away (or a newer write lands). It stands at the
// bottom right above the status strip, in front of the views, or where its
// screen places it, and takes no touch but its own. GUI thread only.

#include <QString>
#include <QTimer>
#include <QWidget>

class SaveNotice : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Template, TemplateRemoval, IgnorePoints, AreaSettings, Settings, Language, ParamGroup, AccountData };
    enum class State { Hidden, Saving, Saved, Refused };
    // How long what landed stays.
    static constexpr int kLandedMs = 4000;

    explicit SaveNotice(QWidget* parent);
    // Stands with its top left there (in the parent) instead of above the
    // status strip.
    void placeAt(const QPoint& topLeft);

    // A write of that kind is on its way.
    void started(Kind kind);
    // It has landed (stored) or was refused; refusal: what to say instead
    // of the kind's own refusal.
    void landed(Kind kind, bool stored, const QString& refusal = QString());

    State state() const { return m_state; }
    QString text() const { return m_text; }
    int pending() const { return m_pending; }

    static QString savingText(Kind kind);
    static QString savedText(Kind kind);
    static QString refusedText(Kind kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void present(State state, const QString& text);
    void place();

    State m_state = State::Hidden;
    QString m_text;
    int m_pending = 0;
    Kind m_lastStarted = Template;
    QPoint m_at{-1, -1};
    QTimer m_hide;
};
