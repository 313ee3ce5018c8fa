#pragma once

#include <QString>

namespace platform {

// The file behind the per-user settings store of organization/application, or
// empty where the store is no file (the registry on Windows).
QString settingsFilePath(const QString &organization, const QString &application);

} // namespace platform
