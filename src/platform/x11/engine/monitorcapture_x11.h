#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

namespace platform::x11 {

// One entry of the monitor capture's "monitor_id" list.
struct MonitorEntry
{
    QString id;
    QString name;
    QRect geometry;
    int xrandrIndex = 0; // the monitor's place in XRandR's list, which xshm_input counts in
    bool primary = false;
};

// The list the monitor capture offers: index 0 follows whichever monitor is the
// primary one, then one entry per XRandR monitor with the primary first (index 1).
QList<MonitorEntry> captureMonitors();

// The display the monitor capture reads (set at registration).
QByteArray captureDisplay();

// Registers "monitor_capture", a wrapper around the stock xshm_input.
void registerMonitorCapture(const QByteArray &displayName);

} // namespace platform::x11
