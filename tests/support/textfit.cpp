#include "textfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>

namespace testenv {

namespace {

// The widgets' own option builders are protected; a pointer to the inherited
// member reaches them without touching the widget.
struct PushButtonAccess : QPushButton
{
    static auto init() { return &PushButtonAccess::initStyleOption; }
};
struct CheckBoxAccess : QCheckBox
{
    static auto init() { return &CheckBoxAccess::initStyleOption; }
};
struct RadioButtonAccess : QRadioButton
{
    static auto init() { return &RadioButtonAccess::initStyleOption; }
};
struct ComboBoxAccess : QComboBox
{
    static auto init() { return &ComboBoxAccess::initStyleOption; }
};
struct TabBarAccess : QTabBar
{
    static auto init() { return &TabBarAccess::initStyleOption; }
};

// What a mnemonic text shows: "&Save" is "Save", "&&" one ampersand.
QString shownText(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

QString path(const QWidget *widget, const QWidget *root)
{
    QStringList names;
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    return names.join(QLatin1Char('/'));
}

int plainWidth(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

void checkLabel(QLabel *label, QWidget *root, QList<CutText> &cuts)
{
    const QString text = label->text();
    if (text.isEmpty() || !label->pixmap().isNull())
        return;
    const int margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    if (label->indent() > 0)
        room.setWidth(room.width() - label->indent());
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    // A rich or selectable text is laid out (and drawn) by a text document, a
    // plain one by the font's metrics.
    const bool selectable = label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // What the text takes laid out in that room: a wrapped text breaks at its
    // words, so a word wider than the room shows as width too.
    QSize needed;
    if (rich || selectable) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        if (rich)
            document.setHtml(text);
        else
            document.setPlainText(text);
        if (label->wordWrap())
            document.setTextWidth(room.width());
        needed = QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
    } else {
        const int flags = Qt::TextExpandTabs | (label->wordWrap() ? Qt::TextWordWrap : 0) |
                          (label->buddy() ? Qt::TextShowMnemonic : 0);
        needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, text).size();
    }
    if (needed.width() > room.width())
        cuts.append({path(label, root), text, needed.width(), room.width(), false});
    else if (needed.height() > room.height())
        cuts.append({path(label, root), text, needed.height(), room.height(), true});
}

// The text beside an icon gets what the icon leaves (the styles put 4 pixels between).
int roomBesideIcon(const QRect &contents, const QIcon &icon, const QSize &iconSize)
{
    return icon.isNull() ? contents.width() : contents.width() - iconSize.width() - 4;
}

void checkButton(QAbstractButton *button, QWidget *root, QList<CutText> &cuts)
{
    const QString text = shownText(button->text());
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    QRect contents;
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        (push->*PushButtonAccess::init())(&option);
        contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        if (push->menu())
            contents.setWidth(contents.width() - push->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, push));
    } else if (auto *check = qobject_cast<QCheckBox *>(button)) {
        (check->*CheckBoxAccess::init())(&option);
        contents = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    } else if (auto *radio = qobject_cast<QRadioButton *>(button)) {
        (radio->*RadioButtonAccess::init())(&option);
        contents = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else {
        return; // tool buttons and own buttons draw their texts themselves
    }
    const int room = roomBesideIcon(contents, button->icon(), button->iconSize());
    const int needed = plainWidth(button->fontMetrics(), text);
    if (needed > room)
        cuts.append({path(button, root), text, needed, room, false});
}

void checkComboBox(QComboBox *combo, QWidget *root, QList<CutText> &cuts)
{
    const QString text = combo->currentText();
    if (text.isEmpty() || combo->isEditable())
        return;
    QStyleOptionComboBox option;
    (combo->*ComboBoxAccess::init())(&option);
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int room = roomBesideIcon(field, combo->itemIcon(combo->currentIndex()), combo->iconSize());
    const int needed = combo->fontMetrics().horizontalAdvance(text);
    if (needed > room)
        cuts.append({path(combo, root), text, needed, room, false});
}

void checkTabBar(QTabBar *bar, QWidget *root, QList<CutText> &cuts)
{
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = shownText(bar->tabText(i));
        if (text.isEmpty() || !bar->isTabVisible(i))
            continue;
        QStyleOptionTab option;
        (bar->*TabBarAccess::init())(&option, i);
        const QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        const bool vertical = option.shape == QTabBar::RoundedWest || option.shape == QTabBar::RoundedEast ||
                              option.shape == QTabBar::TriangularWest || option.shape == QTabBar::TriangularEast;
        const int room = vertical ? textRect.height() : textRect.width();
        const int needed = bar->fontMetrics().horizontalAdvance(text);
        if (needed > room)
            cuts.append({path(bar, root) + QStringLiteral("[%1]").arg(i), text, needed, room, false});
    }
}

} // namespace

QList<CutText> cutTexts(QWidget *root)
{
    QList<CutText> cuts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->width() <= 0)
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            checkLabel(label, root, cuts);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            checkButton(button, root, cuts);
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            checkComboBox(combo, root, cuts);
        else if (auto *bar = qobject_cast<QTabBar *>(widget))
            checkTabBar(bar, root, cuts);
    }
    return cuts;
}

QString describe(const QList<CutText> &cuts)
{
    QStringList lines;
    for (const CutText &cut : cuts)
        lines.append(QStringLiteral("%1 \"%2\": needs %3 px %4, has %5").arg(cut.widget, cut.text).arg(cut.needed)
                         .arg(cut.byHeight ? QStringLiteral("high") : QStringLiteral("wide")).arg(cut.room));
    return lines.join(QLatin1Char('\n'));
}

} // namespace testenv
