// The Screenshot page's Still Screen option: the desktop is taken once when a
// screenshot starts, and the area is chosen, annotated and saved on that picture.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "platform/screencast.h"
#include "screenshot/scscreenshotwindow.h"
#include "screenshot/stillscreen.h"
#include "tools/areaselector.h"

#include <QCheckBox>
#include <QElapsedTimer>

void SCMainWindow::setupStillScreenOption()
{
    QSignalBlocker blocker(ui->screenshotStillCheckBox);
    ui->screenshotStillCheckBox->setChecked(settings->value(settings::key::screenshotStill, false).toBool());
    connect(ui->screenshotStillCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { settings->setValue(settings::key::screenshotStill, on); });
}

bool SCMainWindow::stillScreenWanted() const
{
    // Where the desktop places the windows, a picture cannot be laid under the frame.
    return settings->value(settings::key::screenshotStill, false).toBool() && !platform::isPortalSession();
}

std::unique_ptr<StillScreen> SCMainWindow::takeStillScreen(const QList<QWidget *> &alsoOut)
{
    if (!stillScreenWanted())
        return nullptr;
    QList<QWidget *> out = ownWindows() + alsoOut;
    // A frame still open from an earlier shot is ours as well, and so is its picture.
    if (screenshotWindow) {
        out << screenshotWindow << screenshotWindow->toolbarWindow() << screenshotWindow->sizeLabelWindow();
        if (const StillScreen *earlier = screenshotWindow->stillScreen())
            out << earlier->windows();
    }
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<StillScreen> still = StillScreen::take(out);
    if (!still) {
        SCLogger::instance()->warning(QStringLiteral("Still screen: the desktop could not be read; the screenshot "
                                                     "is chosen on the live screen"));
        return nullptr;
    }
    SCLogger::instance()->info(QStringLiteral("Still screen taken in %1 ms (our windows off %2 ms, grab %3 ms)")
                                   .arg(clock.elapsed())
                                   .arg(still->timings().hide)
                                   .arg(still->timings().grab));
    return still;
}

void SCMainWindow::showRegionStill()
{
    regionStill.reset(); // started again: the earlier picture goes before the new one is taken
    connect(areaSelector.get(), &AreaSelector::selectionCancelled, this, &SCMainWindow::onScreenshotAreaCancelled,
            Qt::UniqueConnection);
    regionStill = takeStillScreen({areaSelector.get()});
    if (regionStill)
        regionStill->show();
}

void SCMainWindow::onScreenshotAreaCancelled()
{
    regionStill.reset();
}
