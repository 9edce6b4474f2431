#pragma once
// The network settings dialog: the network cards (left column) with live link
// state and receive rate, each editable and applied at once through the card
// files and the card script; the platform-link page in the right column.
// Built once, on first use, and kept for the rest of the process (gpNetDialog).

#include "networkmanager.h"
#include "publictools_widget.h"

#include <QMap>
#include <QTimer>
#include <functional>

class Network_CardItem;
class PlatformLinkPage;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The network settings dialog once it has been opened; null before.
extern QWidget* gpNetDialog;

class NetworkSettingDialog : public CComp_DialogFrame
{
    Q_OBJECT
public:
    explicit NetworkSettingDialog(QWidget* parent = nullptr, NetworkManager* manager = nullptr);
    ~NetworkSettingDialog() override;

    // The right column and the platform-link page in it.
    QWidget* linkColumn() const { return m_linkColumn; }
    PlatformLinkPage* linkPage() const { return m_linkPage; }
    // The card widget of a card name (null when none is shown).
    Network_CardItem* cardItem(const QString& name) const;
    QStringList cardNames() const { return m_cards.keys(); }
    // The text above the cards: the outcome of the last load or apply, or
    // that an edit is being saved.
    QString statusText() const;
    // Whether an edit's card files wait for the disk: the cards rest.
    bool isSavingCards() const;

    // Run when an edit is confirmed: the application's touch-calibration
    // hold ends there (set by whoever opens the dialog).
    static std::function<void()> stopTouchHold;

signals:
    // An edit's card files have landed (written: both files hold it), the
    // script has run and the cards are reloaded.
    void cardsApplied(bool written);

public slots:
    void slotTimeout_ChKState();
    void slotUpdateAll();
    void slotUpdateTln();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QWidget* buildCardColumn();
    void showStatus();
    // Once an edit's card files have landed: the script, the cards reloaded.
    void applyCards(bool saved);

    NetworkManager* m_manager;
    QMap<QString, QWidget*> m_cards;
    QWidget* m_cardColumn = nullptr;
    QTimer m_stateTimer;
    QLabel* m_status = nullptr;
    QWidget* m_linkColumn = nullptr;
    PlatformLinkPage* m_linkPage = nullptr;
};
