#pragma once
// One network card in the network settings dialog (name, addresses, link
// state and receive rate, an edit button) and the dialog that edits it.

#include "networkmanager.h"
#include "publictools_widget.h"

#include <QWidget>

class QLabel;
class QStyledItemDelegate;

class Network_CardItem : public QWidget
{
    Q_OBJECT
public:
    Network_CardItem(stu_netinfo info, QWidget* parent = nullptr, NetworkManager* manager = nullptr);

    const stu_netinfo& info() const { return m_info; }
    // The text of the rate label, and whether the link shows as running.
    QString speedText() const;
    bool shownRunning() const { return m_running; }

    void chgHardWare(bool running);
    void updateSpeed(const QString& text);

signals:
    void sigUpdateAll();

public slots:
    void reload_information(stu_netinfo newinfo);
    void slotChgCardInfo();

private:
    QString borderStyle(bool running) const;

    stu_netinfo m_info;
    NetworkManager* m_manager;
    QLabel* m_speed = nullptr;
    bool m_running = false;
};

class Network_CardItem_SetDia : public CComp_DialogFrame
{
    Q_OBJECT
public:
    Network_CardItem_SetDia(stu_netinfo info, QWidget* parent = nullptr, NetworkManager* manager = nullptr);

    // The record with the dialog's values written in. A password left empty
    // with the network name unchanged keeps the stored one.
    stu_netinfo getNetINfo();

    // Why an entered card cannot be applied; empty when it can.
    static QString checkEntry(const stu_netinfo& entered);

public slots:
    // Accepts only an entry that checkEntry lets through; else says why.
    void acceptDialog() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void addWifiRows(class QVBoxLayout* lay);
    void addAddressRows(class QVBoxLayout* lay);

    stu_netinfo m_info;
    NetworkManager* m_manager;
    QStyledItemDelegate* m_delegate = nullptr;
};

// The shared look of the two dialogs' bottom buttons and title.
namespace NetworkDialogStyle {
void styleBottomButton(class QPushButton* b);
// The dialog's "取消" and its OK button (taken out of the title bar), styled,
// side by side in a row for the bottom of the dialog.
class QHBoxLayout* bottomRow(class QDialog* dialog, QHBoxLayout* titleLayout);
void styleTitle(QLabel* title);
}
