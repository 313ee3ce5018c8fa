#pragma once

// Header only: the tests that include it link the main window themselves.

#include "app/settings.h"
#include "mainwindow/scmainwindow.h"
#include "tools/areaselector.h"

#include <QApplication>

#include <QtTest>

#include <functional>
#include <memory>

namespace testenv {

// The main window as a test starts it: past the first run, microphone and
// mouse effects off (settings first), shown, and its engine up, as at start-up.
// `beforeShow` runs once the window exists, before it shows (a log to start).
inline std::unique_ptr<SCMainWindow> startMainWindow(const std::function<void()> &beforeShow = {})
{
    {
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        store->setValue(settings::key::micSwitch, false);
        store->setValue(settings::key::mouseSwitch, false);
    }
    auto window = std::make_unique<SCMainWindow>();
    if (beforeShow)
        beforeShow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    window->initializeObs();
    return window;
}

// The shown top-level window of a kind (a selector, a box, a frame), or null.
template<typename T>
T *visibleTopLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// The area selector on the screen (the main window shows it full screen for
// Select Region), or null.
inline AreaSelector *visibleAreaSelector()
{
    return visibleTopLevel<AreaSelector>();
}

} // namespace testenv
