#include "healthbadge.h"

#include <QIcon>

HealthBadge::HealthBadge(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("healthBadge"));
    setFixedSize(22, 22);
    setAlignment(Qt::AlignCenter);
    setPixmap(QIcon(QStringLiteral(":/res/forms/images/warning.svg")).pixmap(QSize(18, 18), devicePixelRatioF()));
    setAccessibleName(tr("Recording warning"));
    hide();
}

void HealthBadge::setReasons(const QStringList &reasons)
{
    m_reasons = reasons;
    const QString text = reasons.join(QLatin1Char('\n'));
    setToolTip(text);
    setAccessibleDescription(text);
    setVisible(!reasons.isEmpty());
}
