#include "scfilemanager.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QToolTip>

namespace {

const QColor kRowBackground(0x28, 0x28, 0x2E);
const QColor kActiveBackground(0x37, 0x37, 0x3D);
const QColor kActiveText(0xFF, 0xFF, 0xFF);
const QColor kText(0x99, 0xA1, 0xB0);
const QColor kIconTint(0x99, 0xA1, 0xB0);
const QColor kSeparator(0x22, 0x22, 0x22);

const QString kFolderIcon = QStringLiteral(":/res/forms/images/folder.svg");
const QString kDeleteIcon = QStringLiteral(":/res/forms/images/delete.svg");

// The icon's shape filled with the tint; rendered at the device's pixel ratio so
// it stays sharp on scaled screens.
QPixmap tintedIcon(const QString &resource, int size, qreal pixelRatio)
{
    const QString key = QStringLiteral("norvel-row-icon:%1:%2:%3").arg(resource).arg(size).arg(pixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        qWarning() << "Could not load icon:" << resource;
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(0, 0, size, size), kIconTint);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

void SCFileManager::FileItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    painter->save();
    const QRect row = option.rect;
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool active = hovered || option.state.testFlag(QStyle::State_Selected);

    painter->fillRect(row, kRowBackground);
    if (active)
        painter->fillRect(row, kActiveBackground);

    // A long name stops short of the icons, and says so with an ellipsis.
    painter->setFont(option.font);
    painter->setPen(active ? kActiveText : kText);
    const QRect text = SCFileManager::textRect(row);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(option.font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                           text.width()));

    if (hovered) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(SCFileManager::folderIconRect(row), tintedIcon(kFolderIcon, 18, ratio));
        painter->drawPixmap(SCFileManager::deleteIconRect(row), tintedIcon(kDeleteIcon, 16, ratio));
    }

    painter->setPen(kSeparator);
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
}

QSize SCFileManager::FileItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), SCFileManager::RowHeight);
}

bool SCFileManager::FileItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);

    const QRect folder = SCFileManager::folderIconRect(option.rect);
    const QRect remove = SCFileManager::deleteIconRect(option.rect);
    // The rectangles are in viewport coordinates, so the tool tip is bound to the viewport.
    QWidget *area = view ? view->viewport() : nullptr;
    if (folder.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Show in Folder"), area, folder);
        return true;
    }
    if (remove.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Delete"), area, remove);
        return true;
    }
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
