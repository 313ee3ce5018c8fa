#include "scfilemanager.h"

#include "library/filepreviews.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTimer>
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
// The details line: quieter than the name in both states.
const QColor kDetails(0x74, 0x7B, 0x89);
const QColor kActiveDetails(0xB4, 0xBA, 0xC6);
const QColor kNoPicture(0x22, 0x22, 0x27);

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

QFont detailsFont(QFont font)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.5, font.pointSizeF() * 0.85));
    else
        font.setPixelSize(std::max(9, font.pixelSize() * 85 / 100));
    return font;
}

bool hasPicture(const QModelIndex &index)
{
    return index.data(SCFileManager::TypeRole).toString() != QLatin1String("audio");
}

struct RowText
{
    QString name;
    QString details;
};

RowText rowText(const QModelIndex &index, FilePreviews *previews)
{
    const QString path = index.data(SCFileManager::PathRole).toString();
    const QString type = index.data(SCFileManager::TypeRole).toString();
    const FilePreview *preview = path.isEmpty() ? nullptr : previews->preview(path, type);
    // Read now for the rows on screen only; a file that is gone shows no size.
    const QFileInfo file(path);
    const QVariant size = index.data(SCFileManager::SizeRole);
    const QVariant date = index.data(SCFileManager::DateRole);
    return {index.data(Qt::DisplayRole).toString(),
            SCFileManager::detailsText(date.isValid() ? date.toDateTime() : file.lastModified(),
                                       size.isValid() ? size.toLongLong() : file.exists() ? file.size() : -1,
                                       preview ? preview->durationMs : -1)};
}

} // namespace

SCFileManager::FileItemDelegate::FileItemDelegate(SCFileManager *owner, FilePreviews *filePreviews)
    : QStyledItemDelegate(owner), manager(owner), previews(filePreviews)
{
}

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

    const bool picture = hasPicture(index);
    if (picture) {
        // Asked for here, so only the rows that are shown are ever decoded; until
        // it is there the row paints without it.
        const QRect frame = SCFileManager::thumbnailRect(row);
        const FilePreview *preview = previews->preview(index.data(PathRole).toString(),
                                                       index.data(TypeRole).toString());
        painter->fillRect(frame, kNoPicture);
        if (preview && !preview->thumbnail.isNull()) {
            const QSize size = preview->thumbnail.size().scaled(frame.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), size);
            target.moveCenter(frame.center());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, preview->thumbnail);
        }
    }

    // Drawn into the text area and clipped there: a long name stops short of the icons.
    const RowText text = rowText(index, previews);
    painter->setFont(option.font);
    painter->setPen(active ? kActiveText : kText);
    painter->drawText(SCFileManager::nameRect(row, picture), Qt::AlignLeft | Qt::AlignVCenter, text.name);
    const QFont small = detailsFont(option.font);
    const QRect details = SCFileManager::detailsRect(row, picture);
    painter->setFont(small);
    painter->setPen(active ? kActiveDetails : kDetails);
    painter->drawText(details, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(text.details, Qt::ElideRight, details.width()));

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
    // Where the row has no room for its name or its details, the tool tip gives them.
    const QRect text = SCFileManager::textRect(option.rect);
    if (text.contains(event->pos())) {
        const bool picture = hasPicture(index);
        const RowText row = rowText(index, previews);
        const bool nameCut = QFontMetrics(option.font).horizontalAdvance(row.name)
            > SCFileManager::nameRect(option.rect, picture).width();
        const bool detailsCut = QFontMetrics(detailsFont(option.font)).horizontalAdvance(row.details)
            > SCFileManager::detailsRect(option.rect, picture).width();
        if (nameCut || detailsCut) {
            QToolTip::showText(event->globalPos(), row.name + QLatin1Char('\n') + row.details, area, text);
            return true;
        }
    }
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QWidget *SCFileManager::FileItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                       const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("renameLineEdit"));
    editor->setAccessibleName(SCFileManager::tr("File Name"));
    editor->setFont(option.font);
    editor->setStyleSheet(QStringLiteral("QLineEdit { color: #FFFFFF; background-color: #1E1E1E; "
                                         "border: 1px solid #BC382F; border-radius: 2px; padding: 0px 2px; }"));
    return editor;
}

void SCFileManager::FileItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = static_cast<QLineEdit *>(editor);
    const QString name = index.data(Qt::DisplayRole).toString();
    line->setText(name); // startRename selects the part to type over
}

void SCFileManager::FileItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    // Not written into the model: the file is renamed first, once the editor is
    // gone, so a refusal's message box never runs inside the editor's closing.
    const QString path = index.data(PathRole).toString();
    const QString name = static_cast<QLineEdit *>(editor)->text();
    if (path.isEmpty() || name == index.data(Qt::DisplayRole).toString())
        return;
    SCFileManager *owner = manager;
    QTimer::singleShot(0, owner, [owner, path, name] { owner->renameFromEditor(path, name); });
}

void SCFileManager::FileItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                           const QModelIndex &index) const
{
    const QRect name = SCFileManager::nameRect(option.rect, hasPicture(index));
    editor->setGeometry(name.left() - 3, option.rect.top() + 1, name.width() + 3, 18);
}
