#include "settingshost.h"

SettingsHost::~SettingsHost() = default;
