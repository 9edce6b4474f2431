#pragma once
// The hardware list: the lines of "conf.txt" (key, a tab, value) as a
// two-column list, with the camera count filled in when shown; its Confirm
// returns to the settings dialog. In key and value every "_" shows as a
// blank; a line without a value is a heading.
//
// GUI thread only.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

class ColorButton;
class QLabel;
class WizardParaWidget;

class HardwareConfigurationWidget : public QWidget
{
    Q_OBJECT
public:
    // settings: the dialog Confirm returns to (not owned); file: the list
    // ("conf.txt" in the working directory), read once here.
    HardwareConfigurationWidget(QWidget* parent, WizardParaWidget* settings,
                                const QString& file = QStringLiteral("conf.txt"));

    // The (key, value) pairs of the file in its order, "_" shown as a blank;
    // a missing or unreadable file gives none.
    void loadConfiguration(QList<QPair<QString, QString>>& list) const;
    // The same pairs by key, as written.
    void loadConfiguration(QMap<QString, QString>& map) const;

    QLabel* countLabel() const { return m_count; }
    ColorButton* confirmButton() const { return m_confirm; }

public slots:
    void slotConfirm();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPair<QString, QString>> readPairs() const;

    WizardParaWidget* m_settings;
    QString m_file;
    QLabel* m_count = nullptr;
    ColorButton* m_confirm = nullptr;
};
