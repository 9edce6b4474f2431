#include "userprompt.h"

#include <QAtomicPointer>
#include <QDebug>

namespace {
UserPrompt g_defaultPrompt;
QAtomicPointer<UserPrompt> g_prompt(nullptr);
} // namespace

UserPrompt::~UserPrompt() = default;

void UserPrompt::warn(const QString& text)
{
    qWarning().noquote() << "message:" << text;
}

bool UserPrompt::choose(const QString& text)
{
    qWarning().noquote() << "question (answered no):" << text;
    return false;
}

void UserPrompt::notify(const QString& text)
{
    qInfo().noquote() << "notice:" << text;
}

UserPrompt* UserPrompt::instance()
{
    UserPrompt* p = g_prompt.loadAcquire();
    return p ? p : &g_defaultPrompt;
}

void UserPrompt::setInstance(UserPrompt* prompt)
{
    g_prompt.storeRelease(prompt);
}
