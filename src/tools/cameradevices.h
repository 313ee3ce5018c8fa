#pragma once

#include <QByteArray>
#include <QCameraDevice>
#include <QList>
#include <QSet>
#include <QString>

// The cameras the camera window may start, read from Qt's device list.
//
// Qt 6.4's GStreamer backend looks a camera up by its id when a QCamera is made
// for it and hands what it finds to the device's element factory unchecked: a
// camera that went from its list makes that a null device and a crash. So a
// camera is started only while Qt lists it (isListed, read fresh, on the GUI
// thread that also takes Qt's removals).
//
// Qt 6.4 also lists every camera present at start twice (the second copy once
// the event loop runs) and keeps that second copy after an unplug. When a
// listing goes, every listing of the same camera seen beside it goes with it.
class CameraDevices
{
public:
    // Reads Qt's list anew; returns the cameras that may be started, one listing
    // each, in Qt's order.
    QList<QCameraDevice> refresh();

    // Whether Qt lists a camera of this id at this moment.
    static bool isListed(const QByteArray &id);
    // The camera a kept choice names. Qt's ids are counters of this process, so the
    // name decides and the id only tells apart cameras of the same name; -1: not there.
    static int find(const QList<QCameraDevice> &devices, const QByteArray &id, const QString &name);

    // Whether the listing was seen going (itself or its twin).
    bool isGone(const QByteArray &id) const { return goneIds.contains(id); }

private:
    static bool sameCamera(const QCameraDevice &a, const QCameraDevice &b);

    QList<QCameraDevice> lastListed;
    QSet<QByteArray> goneIds;
};
