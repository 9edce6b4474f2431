#include "settingsprompts.h"

#include "commonWidget.h"
#include "lanstr.h"
#include "userprompt.h"

namespace SettingsPrompts {

bool ask(const QString& text)
{
    if (!gpChooseBox)
        return UserPrompt::instance()->choose(text);
    if (gpChooseBox->isVisible()) {
        // The shared box waits for an answer already: this question gets a box of its own.
        ChooseBox box(nullptr, 750, 370);
        box.setText(text);
        return box.exec() == QDialog::Accepted;
    }
    gpChooseBox->setText(text);
    return gpChooseBox->exec() == QDialog::Accepted;
}

void tell(const QString& text)
{
    if (!gpWarnBox) {
        UserPrompt::instance()->warn(text);
        return;
    }
    if (gpWarnBox->isVisible() && gpWarnBox->isModal()) {
        WarnBox box(nullptr);
        box.setText(text);
        box.exec();
        return;
    }
    // A notice still on screen gives way to the message.
    gpWarnBox->hide();
    gpWarnBox->setText(text);
    gpWarnBox->exec();
}

void notice(const QString& text)
{
    if (!gpWarnBox)
        return;
    gpWarnBox->setText(text);
    gpWarnBox->show();
}

QStringList waitForUsbDisk(const std::function<QStringList()>& mountPaths)
{
    for (;;) {
        const QStringList mounts = mountPaths();
        if (!mounts.isEmpty())
            return mounts;
        if (!ask(lanStr(320)))
            return {};
    }
}

} // namespace SettingsPrompts
