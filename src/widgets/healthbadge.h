#pragma once

#include <QLabel>
#include <QStringList>

// The small warning sign a recording's bar shows while something is wrong
// with the recording; its reasons are the tool tip and the accessible text.
// Hidden while there are none.
class HealthBadge : public QLabel
{
    Q_OBJECT

public:
    explicit HealthBadge(QWidget *parent = nullptr);

    void setReasons(const QStringList &reasons);
    QStringList reasons() const { return m_reasons; }

private:
    QStringList m_reasons;
};
